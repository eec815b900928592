#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>

namespace orlentis {

// One parsed RTP packet (RFC 3550). The payload is a view into the bytes it was parsed from, so
// the media path copies payload bytes only once, into the frame they end up in; it is valid while
// those bytes are.
struct RtpPacket {
    bool marker = false;
    int payloadType = 0;
    std::uint16_t sequenceNumber = 0;
    std::uint32_t timestamp = 0;
    std::uint32_t ssrc = 0;
    QByteArrayView payload; // after CSRCs and header extension, without padding

    // No packet when the bytes are not a consistent RTP version 2 packet.
    static std::optional<RtpPacket> parse(QByteArrayView data);
};

} // namespace orlentis
