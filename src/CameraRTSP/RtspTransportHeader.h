#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace orlentis {

// The Transport header: the values a SETUP request sends and what the camera's answer says.
struct RtspTransportHeader {
    struct PortPair {
        std::uint16_t rtp = 0;
        std::uint16_t rtcp = 0;
        bool operator==(const PortPair&) const = default;
    };
    struct ChannelPair {
        int rtp = 0;
        int rtcp = 0;
        bool operator==(const ChannelPair&) const = default;
    };

    QString profile; // upper-cased when parsed, e.g. "RTP/AVP", "RTP/SAVP/TCP"
    bool isMulticast = false;
    std::optional<ChannelPair> interleaved;
    std::optional<PortPair> clientPorts;
    std::optional<PortPair> serverPorts;
    std::optional<QString> source;

    bool isInterleaved() const { return interleaved.has_value() || profile.endsWith(u"/TCP"); }

    // "<profile>;unicast;client_port=<p>-<p+1>"
    static QString udpRequest(const QString& profile, std::uint16_t clientRtpPort);
    // "<profile>;unicast;interleaved=<c>-<c+1>"; the profile already ends in "/TCP".
    static QString interleavedRequest(const QString& profile, int rtpChannel);

    // The first transport specification of an answer; nothing when the value is missing or
    // empty. Unknown parameters are ignored; a malformed port range clears that field.
    static std::optional<RtspTransportHeader> parse(const std::optional<QString>& value);

    bool operator==(const RtspTransportHeader&) const = default;
};

} // namespace orlentis
