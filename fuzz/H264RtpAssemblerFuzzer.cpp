// Feeds a stream of arbitrary RTP payloads to the H264 depacketizer: it must stay in bounds
// and every access unit it gives must be well formed.
#include "RtpVideoPacketStream.h"

#include "RTPDepacketizing/H264RtpAssembler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    orlentis::fuzz::checkLengthPrefixedAssembler<orlentis::H264RtpAssembler>(data, size);
    return 0;
}
