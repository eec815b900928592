// Feeds arbitrary datagrams to the RTP and RTCP parsers: every view they return must lie inside
// the datagram, and no sender report may be made from bytes past its end.
#include "RTPDepacketizing/RtcpPacketParser.h"
#include "RTPDepacketizing/RtpPacket.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView datagram(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto packet = orlentis::RtpPacket::parse(datagram)) {
        const char* begin = datagram.data();
        const char* end = begin + datagram.size();
        if (packet->payload.data() < begin + 12 || packet->payload.data() + packet->payload.size() > end)
            std::abort();
        volatile char sink = 0;
        for (const char byte : packet->payload)
            sink = sink ^ byte;
    }
    const auto reports = orlentis::RtcpPacketParser::senderReports(datagram);
    if (reports.size() * 28 > size)
        std::abort();
    return 0;
}
