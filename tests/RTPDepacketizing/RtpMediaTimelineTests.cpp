#include "RTPDepacketizing/RtpMediaTimeline.h"

#include <gtest/gtest.h>

#include <limits>

using namespace orlentis;

namespace {

constexpr std::uint64_t kMillisecond = 1'000'000;
constexpr std::uint64_t kStart = 5'000 * kMillisecond; // the receive clock does not start at zero

// Presentation time in nanoseconds, exact for the cases below.
std::int64_t nanoseconds(MediaTime time)
{
    EXPECT_TRUE(time.isValid());
    return time.convertedTo(1'000'000'000).value;
}

RtcpSenderReport report(std::uint32_t ntpSeconds, std::uint32_t ntpFraction, std::uint32_t rtpTimestamp)
{
    return {7, {ntpSeconds, ntpFraction}, rtpTimestamp, 0, 0};
}

} // namespace

TEST(RtpMediaTimelineTests, unwrapsTimestampsAndFollowsReorderedPackets)
{
    RtpMediaTimeline timeline;
    EXPECT_EQ(nanoseconds(timeline.presentationTime(RtpMediaTrack::video, 0xFFFFFF00, 90000, kStart)), 0);
    // Past the wrap: 512 ticks later.
    EXPECT_EQ(nanoseconds(timeline.presentationTime(RtpMediaTrack::video, 0x00000100, 90000, kStart + 40 * kMillisecond)),
              512'000'000'000 / 90000);
    // A reordered older picture is earlier, and the next one is measured from it without loss.
    EXPECT_EQ(nanoseconds(timeline.presentationTime(RtpMediaTrack::video, 0x00000000, 90000, kStart)),
              256'000'000'000 / 90000);
    EXPECT_EQ(nanoseconds(timeline.presentationTime(RtpMediaTrack::video, 0x00000000 + 90000, 90000, kStart)),
              256'000'000'000 / 90000 + 1'000'000'000);
}

TEST(RtpMediaTimelineTests, convertsDaysOfTicksWithoutOverflow)
{
    RtpMediaTimeline timeline;
    timeline.presentationTime(RtpMediaTrack::video, 0, 90000, kStart);
    // Forty days at 90 kHz in steps of one second: far past 2^63 once multiplied by 10^9 naively.
    std::uint32_t timestamp = 0;
    MediaTime last;
    for (int second = 1; second <= 40 * 86400; ++second) {
        timestamp += 90000;
        last = timeline.presentationTime(RtpMediaTrack::video, timestamp, 90000, kStart);
    }
    EXPECT_EQ(nanoseconds(last), std::int64_t(40) * 86400 * 1'000'000'000);
}

TEST(RtpMediaTimelineTests, startsLaterTracksAtTheirReceiveOffset)
{
    RtpMediaTimeline timeline;
    EXPECT_EQ(nanoseconds(timeline.presentationTime(RtpMediaTrack::video, 1000, 90000, kStart)), 0);
    // Audio before any sender report: its receive offset from the first video frame.
    EXPECT_EQ(nanoseconds(timeline.presentationTime(RtpMediaTrack::audio, 777, 8000, kStart + 250 * kMillisecond)),
              250'000'000);
    // Reports arriving later do not move the audio origin.
    EXPECT_TRUE(timeline.recordSenderReport(report(10, 0, 1000), RtpMediaTrack::video, 90000, kStart));
    EXPECT_TRUE(timeline.recordSenderReport(report(11, 0, 777), RtpMediaTrack::audio, 8000, kStart));
    EXPECT_EQ(nanoseconds(timeline.presentationTime(RtpMediaTrack::audio, 777 + 800, 8000, kStart + 400 * kMillisecond)),
              350'000'000);

    // A new video source keeps the session clock: it starts at the time since the first origin.
    timeline.reset(RtpMediaTrack::video);
    EXPECT_EQ(nanoseconds(timeline.presentationTime(RtpMediaTrack::video, 5, 90000, kStart + 3000 * kMillisecond)),
              3'000'000'000);
    timeline.reset();
    EXPECT_EQ(nanoseconds(timeline.presentationTime(RtpMediaTrack::video, 5, 90000, kStart + 4000 * kMillisecond)), 0);
}

TEST(RtpMediaTimelineTests, alignsNewAudioToVideoBySenderReports)
{
    RtpMediaTimeline timeline;
    timeline.presentationTime(RtpMediaTrack::video, 90000, 90000, kStart);
    timeline.presentationTime(RtpMediaTrack::video, 90000 + 9000, 90000, kStart + 100 * kMillisecond);
    // Video report at RTP 90000 + 45000 (0.5 s into video) taken at NTP 100.0 s; audio report at
    // NTP 100.25 s for audio RTP 16000.
    EXPECT_TRUE(timeline.recordSenderReport(report(100, 0, 135000), RtpMediaTrack::video, 90000, kStart));
    EXPECT_TRUE(timeline.recordSenderReport(report(100, 0x40000000, 16000), RtpMediaTrack::audio, 8000, kStart));
    // The first audio packet is 800 ticks (0.1 s) after its report: 0.5 + 0.25 + 0.1.
    EXPECT_EQ(nanoseconds(timeline.presentationTime(RtpMediaTrack::audio, 16800, 8000, kStart + 10 * kMillisecond)),
              850'000'000);
    EXPECT_EQ(nanoseconds(timeline.presentationTime(RtpMediaTrack::audio, 17600, 8000, kStart + 20 * kMillisecond)),
              950'000'000);
}

TEST(RtpMediaTimelineTests, ignoresUnusableReportsAndClockRates)
{
    RtpMediaTimeline timeline;
    EXPECT_FALSE(timeline.recordSenderReport(report(0, 0, 5), RtpMediaTrack::video, 90000, kStart));
    EXPECT_FALSE(timeline.recordSenderReport(report(1, 0, 5), RtpMediaTrack::video, 0, kStart));
    // An origin without a usable clock rate stays at its first time.
    EXPECT_EQ(nanoseconds(timeline.presentationTime(RtpMediaTrack::video, 5, 0, kStart)), 0);
    EXPECT_EQ(nanoseconds(timeline.presentationTime(RtpMediaTrack::video, 9000, 0, kStart + kMillisecond)), 0);
}

TEST(RtpMediaTimelineTests, saturatesInsteadOfWrappingWhenTimestampsLeapAhead)
{
    // A hostile or broken camera can step its timestamp by almost 2^31 on every packet: at 90 kHz
    // the nanosecond time leaves the 64-bit range after some 400,000 packets.
    RtpMediaTimeline timeline;
    std::uint32_t timestamp = 0;
    MediaTime previous = timeline.presentationTime(RtpMediaTrack::video, timestamp, 90000, kStart);
    for (int packet = 0; packet < 1'000'000; ++packet) {
        timestamp += 0x7FFFFFFF;
        const MediaTime time = timeline.presentationTime(RtpMediaTrack::video, timestamp, 90000, kStart);
        ASSERT_EQ(time.timescale, previous.timescale);
        ASSERT_GE(time.value, previous.value) << "packet " << packet;
        previous = time;
    }
    EXPECT_EQ(previous.value, std::numeric_limits<std::int64_t>::max());
}
