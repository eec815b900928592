#include "RTPDepacketizing/RtpMediaTimeline.h"

#include <algorithm>
#include <limits>

namespace orlentis {

namespace {

constexpr std::int32_t kNanosecondTimescale = 1'000'000'000;

std::size_t slot(RtpMediaTrack track)
{
    return static_cast<std::size_t>(track);
}

// A clock rate that can serve as a media-time timescale.
bool isUsableClockRate(std::int64_t clockRate)
{
    return clockRate > 0 && clockRate <= std::numeric_limits<std::int32_t>::max();
}

// The distance from one 32-bit RTP timestamp to the next, read as signed: wrap-around gives a
// small positive step, a reordered older timestamp a negative one.
std::int64_t signedDelta(std::uint32_t to, std::uint32_t from)
{
    return static_cast<std::int32_t>(to - from);
}

std::int64_t saturated(__int128 value)
{
    return static_cast<std::int64_t>(std::clamp<__int128>(value, std::numeric_limits<std::int64_t>::min(),
                                                          std::numeric_limits<std::int64_t>::max()));
}

// Sum of two media times on the finer timescale. The rescaling goes through 128 bits, so days of
// 90 kHz ticks turned into nanoseconds do not overflow; a camera whose timestamps leap by 2^31
// on every packet reaches the end of the range within seconds, and there the sum saturates.
MediaTime add(MediaTime a, MediaTime b)
{
    if (!a.isValid() || !b.isValid())
        return MediaTime::invalid();
    const std::int32_t timescale = std::max(a.timescale, b.timescale);
    // Rounds toward negative infinity, as MediaTime::convertedTo does.
    const auto rescaled = [timescale](MediaTime time) {
        const __int128 scaled = static_cast<__int128>(time.value) * timescale;
        const __int128 quotient = scaled / time.timescale;
        return scaled % time.timescale != 0 && scaled < 0 ? quotient - 1 : quotient;
    };
    return {saturated(rescaled(a) + rescaled(b)), timescale};
}

MediaTime subtract(MediaTime a, MediaTime b)
{
    return add(a, {-b.value, b.timescale});
}

} // namespace

void RtpMediaTimeline::reset()
{
    *this = RtpMediaTimeline();
}

void RtpMediaTimeline::reset(RtpMediaTrack track)
{
    m_trackOrigins[slot(track)].reset();
    m_senderReports[slot(track)].reset();
}

bool RtpMediaTimeline::recordSenderReport(const RtcpSenderReport& report, RtpMediaTrack track, std::int64_t clockRate,
                                          std::uint64_t receivedAtNanoseconds)
{
    if (!report.hasUsableTiming() || clockRate <= 0)
        return false;
    m_senderReports[slot(track)] =
        SenderReportReference{report.ssrc, report.ntpTimestamp.time(), report.rtpTimestamp, receivedAtNanoseconds};
    return true;
}

MediaTime RtpMediaTimeline::presentationTime(RtpMediaTrack track, std::uint32_t rtpTimestamp, std::int64_t clockRate,
                                             std::uint64_t receivedAtNanoseconds)
{
    if (auto& origin = m_trackOrigins[slot(track)]) {
        const std::uint32_t reference = origin->lastRtpTimestamp.value_or(origin->firstRtpTimestamp);
        origin->elapsedTicks = saturated(static_cast<__int128>(origin->elapsedTicks) + signedDelta(rtpTimestamp, reference));
        origin->lastRtpTimestamp = rtpTimestamp;
        if (!isUsableClockRate(origin->clockRate))
            return origin->presentationAtFirstRtp;
        return add(origin->presentationAtFirstRtp,
                   {origin->elapsedTicks, static_cast<std::int32_t>(origin->clockRate)});
    }

    std::optional<MediaTime> start;
    if (track == RtpMediaTrack::audio)
        start = alignedAudioOrigin(rtpTimestamp, clockRate);
    if (!start) {
        if (!m_sessionReceiveOriginNanoseconds)
            m_sessionReceiveOriginNanoseconds = receivedAtNanoseconds;
        const auto sinceOrigin = static_cast<std::int64_t>(receivedAtNanoseconds - *m_sessionReceiveOriginNanoseconds);
        start = MediaTime{sinceOrigin, kNanosecondTimescale};
    }
    m_trackOrigins[slot(track)] = TrackOrigin{rtpTimestamp, *start, clockRate, std::nullopt, 0};
    return *start;
}

std::optional<MediaTime> RtpMediaTimeline::alignedAudioOrigin(std::uint32_t rtpTimestamp, std::int64_t clockRate) const
{
    const auto& audioReport = m_senderReports[slot(RtpMediaTrack::audio)];
    const auto& videoReport = m_senderReports[slot(RtpMediaTrack::video)];
    const auto& video = m_trackOrigins[slot(RtpMediaTrack::video)];
    if (!isUsableClockRate(clockRate) || !audioReport || !videoReport || !video || !isUsableClockRate(video->clockRate))
        return std::nullopt;

    const std::uint32_t videoReference = video->lastRtpTimestamp.value_or(video->firstRtpTimestamp);
    const std::int64_t videoTicks =
        saturated(static_cast<__int128>(video->elapsedTicks) + signedDelta(videoReport->rtpTimestamp, videoReference));
    const MediaTime videoAtReport =
        add(video->presentationAtFirstRtp, {videoTicks, static_cast<std::int32_t>(video->clockRate)});
    const MediaTime ntpOffset = subtract(audioReport->ntpTime, videoReport->ntpTime);
    const MediaTime audioOffset{signedDelta(rtpTimestamp, audioReport->rtpTimestamp), static_cast<std::int32_t>(clockRate)};
    return add(add(videoAtReport, ntpOffset), audioOffset);
}

} // namespace orlentis
