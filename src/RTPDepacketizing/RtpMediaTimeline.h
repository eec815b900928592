#pragma once

#include "LiveStreaming/MediaTime.h"
#include "RTPDepacketizing/RtcpSenderReport.h"

#include <array>
#include <cstdint>
#include <optional>

namespace orlentis {

enum class RtpMediaTrack { audio, video };

// The session's media clock: maps the RTP timestamps of the video and the audio track onto one
// presentation clock, unwrapping 32-bit wrap-around, and places a new audio track against video
// by the two tracks' RTCP sender reports. Not locked: the session's media queue owns it.
class RtpMediaTimeline {
public:
    void reset();
    void reset(RtpMediaTrack track);

    // Keeps a usable report as the track's reference; false when it was not kept.
    bool recordSenderReport(const RtcpSenderReport& report, RtpMediaTrack track, std::int64_t clockRate,
                            std::uint64_t receivedAtNanoseconds);

    // Receive instants are nanoseconds of one monotonic clock, passed in non-decreasing order.
    MediaTime presentationTime(RtpMediaTrack track, std::uint32_t rtpTimestamp, std::int64_t clockRate,
                               std::uint64_t receivedAtNanoseconds);

private:
    struct TrackOrigin {
        std::uint32_t firstRtpTimestamp = 0;
        MediaTime presentationAtFirstRtp;
        std::int64_t clockRate = 0;
        std::optional<std::uint32_t> lastRtpTimestamp;
        std::int64_t elapsedTicks = 0;
    };
    struct SenderReportReference {
        std::uint32_t ssrc = 0;
        MediaTime ntpTime;
        std::uint32_t rtpTimestamp = 0;
        std::uint64_t receivedAtNanoseconds = 0;
    };

    std::optional<MediaTime> alignedAudioOrigin(std::uint32_t rtpTimestamp, std::int64_t clockRate) const;

    std::optional<std::uint64_t> m_sessionReceiveOriginNanoseconds;
    std::array<std::optional<TrackOrigin>, 2> m_trackOrigins;
    std::array<std::optional<SenderReportReference>, 2> m_senderReports;
};

} // namespace orlentis
