// Feeds a stream of arbitrary RTP payloads to the H265 depacketizer: it must stay in bounds
// and every access unit it gives must be well formed.
#include "RtpVideoPacketStream.h"

#include "RTPDepacketizing/H265RtpAssembler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    orlentis::fuzz::checkLengthPrefixedAssembler<orlentis::H265RtpAssembler>(data, size);
    return 0;
}
