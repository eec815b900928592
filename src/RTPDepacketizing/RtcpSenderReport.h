#pragma once

#include "LiveStreaming/MediaTime.h"

#include <cstdint>

namespace orlentis {

// The 64-bit NTP timestamp of a sender report.
struct RtcpNtpTimestamp {
    static constexpr std::int32_t timescale = 1'000'000'000;

    std::uint32_t seconds = 0;
    std::uint32_t fraction = 0; // units of 2^-32 s

    bool isZero() const { return seconds == 0 && fraction == 0; }
    // Keeps the NTP epoch: only ever used in differences.
    MediaTime time() const
    {
        const std::int64_t nanoseconds = static_cast<std::int64_t>((std::uint64_t(fraction) * 1'000'000'000u) >> 32);
        return {std::int64_t(seconds) * 1'000'000'000 + nanoseconds, timescale};
    }

    bool operator==(const RtcpNtpTimestamp&) const = default;
};

// The sender information of one RTCP SR packet.
struct RtcpSenderReport {
    std::uint32_t ssrc = 0;
    RtcpNtpTimestamp ntpTimestamp;
    std::uint32_t rtpTimestamp = 0;
    std::uint32_t senderPacketCount = 0;
    std::uint32_t senderOctetCount = 0;

    bool hasUsableTiming() const { return !ntpTimestamp.isZero(); }

    bool operator==(const RtcpSenderReport&) const = default;
};

} // namespace orlentis
