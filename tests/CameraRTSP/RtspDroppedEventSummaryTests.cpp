#include "CameraRTSP/RtspDroppedEventSummary.h"
#include "CameraRTSP/RtspVideoSession.h"

#include "Support/LogCapture.h"
#include "Support/TestEnvironment.h"
#include "TestCamera.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace std::chrono_literals;

namespace {

const QString kLinePrefix = QStringLiteral("RTSP event stream dropped buffered event(s) reason=");

} // namespace

TEST(RtspDroppedEventCounts, CountsEachPayloadCaseInItsOwnField)
{
    RtspDroppedEventCounts counts;
    counts.add(LiveStreamStatus::connecting());
    counts.add(LiveVideoFormat{});
    counts.add(LiveVideoFormat{});
    for (int i = 0; i < 3; ++i)
        counts.add(LiveVideoFrame{});
    for (int i = 0; i < 4; ++i)
        counts.add(LiveAudioFormat{});
    for (int i = 0; i < 5; ++i)
        counts.add(LiveAudioFrame{});
    for (int i = 0; i < 6; ++i)
        counts.add(LiveAudioError{});
    EXPECT_EQ(counts, (RtspDroppedEventCounts{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(counts.description(),
              QStringLiteral("total=21 status=1 videoFormat=2 videoFrame=3 audioFormat=4 audioFrame=5 audioError=6"));
}

TEST(RtspDroppedEventSummary, SummarizesABurstAtMostOncePerFiveSecondsUnlessForced)
{
    const nimbra::MonotonicClock::TimePoint created{1000s};
    RtspDroppedEventSummary summary(created);
    const QString bufferFull = QStringLiteral("event buffer full");

    // A burst right after creation waits for the interval.
    for (int i = 0; i < 7; ++i)
        summary.note(LiveVideoFrame{});
    summary.note(LiveAudioFrame{});
    EXPECT_FALSE(summary.flush(bufferFull, false, created + 1s));
    EXPECT_FALSE(summary.flush(QStringLiteral("interval"), false, created + 4999ms));
    EXPECT_EQ(summary.flush(QStringLiteral("interval"), false, created + 5s),
              kLinePrefix + QStringLiteral("interval total=8 status=0 videoFormat=0 videoFrame=7 audioFormat=0 "
                                           "audioFrame=1 audioError=0"));
    EXPECT_EQ(summary.counts(), RtspDroppedEventCounts{});
    EXPECT_FALSE(summary.flush(QStringLiteral("interval"), false, created + 20s)) << "nothing pending";

    // The next drops wait five seconds from the last line, not from the drop.
    summary.note(LiveVideoFrame{});
    EXPECT_FALSE(summary.flush(bufferFull, false, created + 9s));
    summary.note(LiveVideoFrame{});
    EXPECT_EQ(summary.flush(bufferFull, false, created + 21s),
              kLinePrefix + QStringLiteral("event buffer full total=2 status=0 videoFormat=0 videoFrame=2 "
                                           "audioFormat=0 audioFrame=0 audioError=0"));

    // The ends of a session write what is pending at once, and only when something is.
    summary.note(LiveAudioFrame{});
    EXPECT_FALSE(summary.flush(bufferFull, false, created + 22s));
    EXPECT_EQ(summary.flush(QStringLiteral("stop"), true, created + 22s),
              kLinePrefix + QStringLiteral("stop total=1 status=0 videoFormat=0 videoFrame=0 audioFormat=0 "
                                           "audioFrame=1 audioError=0"));
    EXPECT_FALSE(summary.flush(QStringLiteral("failure"), true, created + 22s));
}

// A consumer that never reads makes the session's stream drop frames; ending the session writes
// what is still pending, and every line accounts for frames only (controls are never dropped).
TEST(RtspDroppedEventSummary, SessionEndWritesThePendingDropsOfALaggingConsumer)
{
    struct Case {
        const char* what;
        bool immediate;
        QString reason;
    };
    const Case cases[] = {
        {"stop", false, QStringLiteral("stop")},
        {"immediate cancel", true, QStringLiteral("immediate cancel")},
    };
    const QRegularExpression summaryLine(
        QStringLiteral("RTSP event stream dropped buffered event\\(s\\) reason=(interval|event buffer full|stop|"
                       "immediate cancel) total=(\\d+) status=0 videoFormat=0 videoFrame=(\\d+) audioFormat=0 "
                       "audioFrame=(\\d+) audioError=0$"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TestCamera camera({QStringLiteral("--fps"), QStringLiteral("30")});
        ASSERT_TRUE(camera.isReady());
        test::LogCapture log(QStringLiteral("RTSP"));
        RtspSessionConfiguration settings;
        settings.streamURL = camera.url();
        RtspVideoSession session(settings);
        const auto stream = session.events();
        auto start = session.start();
        ASSERT_TRUE(test::waitUntil([&] { return stream->droppedFrameCount() >= 40 || stream->isFinished(); }, 20000));
        const std::uint64_t droppedBeforeEnd = stream->droppedFrameCount();

        if (c.immediate) {
            session.cancelImmediately(QStringLiteral("test"));
        } else {
            auto stop = session.stop();
            ASSERT_TRUE(test::waitUntil([&] { return stop.isReady(); }, 20000));
        }
        ASSERT_TRUE(test::waitUntil([&] { return stream->isFinished(); }));

        const QStringList lines = log.containing(kLinePrefix);
        ASSERT_FALSE(lines.isEmpty());
        std::uint64_t summarized = 0;
        for (const QString& line : lines) {
            const auto match = summaryLine.match(line);
            ASSERT_TRUE(match.hasMatch()) << line.toStdString();
            const auto total = match.captured(2).toULongLong();
            EXPECT_EQ(total, match.captured(3).toULongLong() + match.captured(4).toULongLong());
            summarized += total;
        }
        EXPECT_EQ(summaryLine.match(lines.last()).captured(1), c.reason);
        // The stopped status itself may push out one more frame after the forced summary.
        EXPECT_GE(summarized, droppedBeforeEnd);
        EXPECT_LE(summarized, stream->droppedFrameCount());
    }
}
