// Feeds a stream of arbitrary RTP payloads to the H265 depacketizer: it must stay in bounds
// and every access unit it gives must be well formed.
#include "RtpVideoPacketStream.h"

#include "RTPDepacketizing/H265RtpAssembler.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    orlentis::H265RtpAssembler assembler;
    orlentis::fuzz::forEachPacket(data, size, [&](const orlentis::RtpPacket& packet) {
        const auto result = assembler.ingest(packet, 90000);
        if (result && (!result->format || (result->frame && result->frame->accessUnit.isEmpty())))
            std::abort();
        if (result && result->frame) {
            const QByteArray& unit = result->frame->accessUnit;
            qsizetype offset = 0;
            while (offset + 4 <= unit.size()) {
                const auto* p = reinterpret_cast<const std::uint8_t*>(unit.constData() + offset);
                offset += 4 + (qsizetype(p[0]) << 24 | qsizetype(p[1]) << 16 | qsizetype(p[2]) << 8 | p[3]);
            }
            if (offset != unit.size())
                std::abort();
        }
    });
    return 0;
}
