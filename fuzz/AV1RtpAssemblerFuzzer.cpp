// Feeds a stream of arbitrary RTP payloads to the AV1 depacketizer: it must stay in bounds
// and every access unit it gives must be well formed.
#include "RtpVideoPacketStream.h"

#include "RTPDepacketizing/AV1RtpAssembler.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    orlentis::AV1RtpAssembler assembler;
    orlentis::fuzz::forEachPacket(data, size, [&](const orlentis::RtpPacket& packet) {
        const auto result = assembler.ingest(packet, 90000);
        if (result && (!result->format || (result->frame && result->frame->accessUnit.isEmpty())))
            std::abort();
    });
    return 0;
}
