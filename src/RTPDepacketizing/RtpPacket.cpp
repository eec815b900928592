#include "RTPDepacketizing/RtpPacket.h"

#include "RTPDepacketizing/RtpBytes.h"

namespace orlentis {

std::optional<RtpPacket> RtpPacket::parse(QByteArrayView data)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    const std::size_t n = static_cast<std::size_t>(data.size());
    if (n < 12 || (bytes[0] & 0xC0) != 0x80)
        return std::nullopt;
    std::size_t headerSize = 12 + 4 * std::size_t(bytes[0] & 0x0F);
    if (n < headerSize)
        return std::nullopt;
    if (bytes[0] & 0x10) {
        if (n < headerSize + 4)
            return std::nullopt;
        headerSize += 4 + 4 * std::size_t(rtp::read16(bytes + headerSize + 2));
        if (n < headerSize)
            return std::nullopt;
    }
    std::size_t end = n;
    if (bytes[0] & 0x20) {
        const std::size_t padding = bytes[n - 1];
        if (padding == 0 || padding > n - headerSize)
            return std::nullopt;
        end = n - padding;
    }
    RtpPacket packet;
    packet.marker = bytes[1] & 0x80;
    packet.payloadType = bytes[1] & 0x7F;
    packet.sequenceNumber = rtp::read16(bytes + 2);
    packet.timestamp = rtp::read32(bytes + 4);
    packet.ssrc = rtp::read32(bytes + 8);
    packet.payload = data.sliced(static_cast<qsizetype>(headerSize), static_cast<qsizetype>(end - headerSize));
    return packet;
}

} // namespace orlentis
