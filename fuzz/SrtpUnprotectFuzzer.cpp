// Feeds arbitrary datagrams to the SRTP receiver as both SRTP and SRTCP: it must stay in bounds,
// and a forged packet must never be accepted (the tag check makes that a 2^-80 event).
#include "SRTPDecryption/SrtpReceiver.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto receiver = orlentis::SrtpReceiver::make(
        QStringLiteral("1 AES_CM_128_HMAC_SHA1_80 inline:WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz"));
    if (!receiver)
        std::abort();
    std::vector<std::uint8_t> rtp(data, data + size);
    if ((*receiver)->unprotectRTPInPlace(rtp))
        std::abort();
    std::vector<std::uint8_t> rtcp(data, data + size);
    if ((*receiver)->unprotectRTCPInPlace(rtcp))
        std::abort();
    // Key text parsing on the same bytes.
    (void)orlentis::SrtpReceiver::make(QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
