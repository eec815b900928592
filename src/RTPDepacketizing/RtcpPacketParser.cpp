#include "RTPDepacketizing/RtcpPacketParser.h"

#include "RTPDepacketizing/RtpBytes.h"

namespace orlentis {

std::vector<RtcpSenderReport> RtcpPacketParser::senderReports(QByteArrayView compound)
{
    std::vector<RtcpSenderReport> reports;
    const std::uint8_t* data = rtp::bytes(compound);
    const std::size_t n = static_cast<std::size_t>(compound.size());
    std::size_t offset = 0;
    while (offset + 4 <= n) {
        const std::uint8_t* header = data + offset;
        if ((header[0] & 0xC0) != 0x80)
            break;
        const std::size_t bodySize = std::size_t(rtp::read16(header + 2)) * 4;
        const std::size_t end = offset + 4 + bodySize;
        if (end > n)
            break;
        if (header[1] == 200 && bodySize >= 24) {
            const std::uint8_t* body = header + 4;
            reports.push_back({rtp::read32(body), {rtp::read32(body + 4), rtp::read32(body + 8)}, rtp::read32(body + 12),
                               rtp::read32(body + 16), rtp::read32(body + 20)});
        }
        offset = end;
    }
    return reports;
}

} // namespace orlentis
