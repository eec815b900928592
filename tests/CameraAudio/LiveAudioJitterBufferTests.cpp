#include "CameraAudio/LiveAudioJitterBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace orlentis {
namespace {

const LiveAudioJitterBufferConfiguration kPlayback{0, 0, 0.768, 1, 2.0};

LiveAudioFormat aacFormat()
{
    LiveAudioFormat format;
    format.codec = LiveAudioCodec::of(LiveAudioCodec::Kind::aac);
    format.sampleRate = 48000;
    format.channels = 1;
    format.framesPerPacket = 1024;
    return format;
}

// A frame of `milliseconds` audio starting at `startMs`, with or without a sequence number.
LiveAudioFrame frame(std::optional<std::uint16_t> sequence, std::int64_t startMs, std::int64_t milliseconds = 20)
{
    LiveAudioFrame f;
    f.format = aacFormat();
    f.samples = {QByteArray(10, 'a')};
    f.presentationTime = MediaTime{startMs, 1000};
    f.duration = MediaTime{milliseconds, 1000};
    f.sampleCount = 1;
    f.rtpSequenceNumber = sequence;
    return f;
}

std::vector<std::int64_t> startsOf(const std::vector<LiveAudioFrame>& frames)
{
    std::vector<std::int64_t> starts;
    for (const LiveAudioFrame& f : frames)
        starts.push_back(f.presentationTime.value);
    return starts;
}

TEST(LiveAudioJitterBufferTest, PlaybackConfigurationPassesFramesStraightThrough)
{
    LiveAudioJitterBuffer buffer(kPlayback);
    EXPECT_TRUE(buffer.diagnostics().isRebuffering);
    EXPECT_EQ(buffer.insert(frame(1, 0)).size(), 1u);
    EXPECT_FALSE(buffer.diagnostics().isRebuffering);
    EXPECT_EQ(buffer.insert(frame(2, 20)).size(), 1u);
    const auto diagnostics = buffer.diagnostics();
    EXPECT_EQ(diagnostics.insertedFrames, 2);
    EXPECT_EQ(diagnostics.releasedFrames, 2);
}

TEST(LiveAudioJitterBufferTest, DropsLateFramesBySequenceAcrossTheWrap)
{
    struct Case {
        std::uint16_t released, offered;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {65535, 0, true}, {65535, 65535, false}, {65535, 32767, false}, {65535, 32766, true}, {10, 9, false}, {10, 11, true},
    };
    for (const Case& c : cases) {
        LiveAudioJitterBuffer buffer(kPlayback);
        ASSERT_EQ(buffer.insert(frame(c.released, 0)).size(), 1u);
        EXPECT_EQ(buffer.insert(frame(c.offered, 5000)).size(), c.accepted ? 1u : 0u)
            << c.released << " then " << c.offered;
        EXPECT_EQ(buffer.diagnostics().droppedLateSequenceFrames, c.accepted ? 0 : 1);
    }
}

TEST(LiveAudioJitterBufferTest, DropsLateFramesByPresentationTimeWithOneMillisecondGrace)
{
    struct Case {
        std::int64_t startMicroseconds;
        bool accepted;
    };
    // The released frame covered 0 to 20 ms.
    for (const Case& c : {Case{19000, true}, Case{18999, false}, Case{20000, true}, Case{0, false}}) {
        LiveAudioJitterBuffer buffer(kPlayback);
        ASSERT_EQ(buffer.insert(frame(std::nullopt, 0)).size(), 1u);
        LiveAudioFrame next = frame(std::nullopt, 0);
        next.presentationTime = MediaTime{c.startMicroseconds, 1000000};
        EXPECT_EQ(buffer.insert(next).size(), c.accepted ? 1u : 0u) << c.startMicroseconds;
        EXPECT_EQ(buffer.diagnostics().droppedLatePresentationFrames, c.accepted ? 0 : 1);
    }
}

TEST(LiveAudioJitterBufferTest, DropsDuplicatesBySequenceOrByTime)
{
    LiveAudioJitterBuffer buffer({10, 0, 10, 1, 2.0}); // never releases
    buffer.insert(frame(5, 0));
    buffer.insert(frame(5, 999));           // same sequence, other time
    buffer.insert(frame(std::nullopt, 0));  // no sequence, same time as a held frame
    buffer.insert(frame(std::nullopt, 40)); // new
    const auto diagnostics = buffer.diagnostics();
    EXPECT_EQ(diagnostics.droppedDuplicateSequenceFrames, 1);
    EXPECT_EQ(diagnostics.droppedDuplicatePresentationFrames, 1);
    EXPECT_EQ(diagnostics.droppedDuplicateFrames, 2);
    EXPECT_EQ(diagnostics.bufferedFrames, 2);
}

TEST(LiveAudioJitterBufferTest, OverflowDropsTheEarliestFrameWhileTheGateStaysShut)
{
    LiveAudioJitterBuffer buffer({3, 0, 3, 1, 2.0});
    LiveAudioFrame f = frame(0, 0);
    f.duration = MediaTime{1024, 48000};
    for (int index = 0; index < 93; ++index) {
        f.rtpSequenceNumber = static_cast<std::uint16_t>(index);
        f.presentationTime = MediaTime{index * 1024, 48000};
        ASSERT_TRUE(buffer.insert(f).empty());
    }
    EXPECT_EQ(buffer.diagnostics().droppedOverflowFrames, 0);
    f.rtpSequenceNumber = 93;
    EXPECT_TRUE(buffer.insert(f).empty());
    const auto diagnostics = buffer.diagnostics();
    EXPECT_EQ(diagnostics.droppedOverflowFrames, 1);
    EXPECT_EQ(diagnostics.bufferedFrames, 93);
    EXPECT_EQ(diagnostics.insertedFrames, diagnostics.releasedFrames + diagnostics.droppedOverflowFrames + diagnostics.bufferedFrames);
}

TEST(LiveAudioJitterBufferTest, RebufferGateOpensAtTargetPlusOneFrameAndKeepsTheTargetBuffered)
{
    LiveAudioJitterBuffer buffer({0.25, 0, 1, 1, 2.0});
    EXPECT_TRUE(buffer.insert(frame(1, 0, 125)).empty());
    EXPECT_TRUE(buffer.insert(frame(2, 125, 125)).empty());
    EXPECT_EQ(startsOf(buffer.insert(frame(3, 250, 125))), std::vector<std::int64_t>{0});
    EXPECT_NEAR(buffer.diagnostics().bufferedSeconds, 0.25, 1e-9);
    EXPECT_EQ(startsOf(buffer.insert(frame(4, 375, 125))), std::vector<std::int64_t>{125});
}

TEST(LiveAudioJitterBufferTest, TargetGrowsOnRebufferAndRelaxesOneFrameAtATime)
{
    const MediaTime twentyMs{20, 1000};
    struct Case {
        double from;
        std::optional<MediaTime> step;
        double grown, relaxed;
        bool relaxes;
    };
    const std::vector<Case> cases = {
        {0, twentyMs, 0.02, 0, true},
        {0.76, twentyMs, 0.768, 0.748, true},
        {0.03, std::nullopt, 0.03, 0, true},
        {0, std::nullopt, 0, 0, false},
    };
    for (const Case& c : cases) {
        LiveAudioJitterBuffer buffer({c.from, 0, 0.768, 1, 2.0});
        buffer.insert(frame(1, 0, 2000)); // open the gate
        buffer.requestRebuffer(QStringLiteral("test"), c.step);
        EXPECT_NEAR(buffer.targetSeconds(), c.grown, 1e-9) << c.from;
        EXPECT_TRUE(buffer.diagnostics().isRebuffering);
        EXPECT_EQ(buffer.relaxTarget(c.step), c.relaxes);
        EXPECT_NEAR(buffer.targetSeconds(), c.relaxed, 1e-9) << c.from;
    }
    LiveAudioJitterBuffer buffer({0.03, 0, 0.768, 1, 2.0});
    EXPECT_TRUE(buffer.relaxTarget(twentyMs));
    EXPECT_NEAR(buffer.targetSeconds(), 0.01, 1e-9);
}

TEST(LiveAudioJitterBufferTest, ResetClearsCountersAndReturnsToTheInitialTarget)
{
    LiveAudioJitterBuffer buffer({0.1, 0, 0.768, 1, 2.0});
    buffer.insert(frame(1, 0, 500));
    buffer.insert(frame(0, 500));
    buffer.requestRebuffer(QStringLiteral("test"), MediaTime{20, 1000});
    buffer.reset();
    LiveAudioJitterBufferDiagnostics expected;
    expected.targetSeconds = 0.1;
    EXPECT_EQ(buffer.diagnostics(), expected);
    EXPECT_EQ(expected.description(),
              "inserted=0 released=0 duplicateDrops=0(seq=0,time=0) lateDrops=0(seq=0,time=0) overflowDrops=0 "
              "rebufferCount=0 resyncCount=0 targetMs=100.0 bufferedMs=0.0 bufferedFrames=0 rebuffering=true");
}

TEST(LiveAudioJitterBufferTest, OrdersHeldFramesAndDropsEarlierOnesThatArriveAfterRelease)
{
    LiveAudioJitterBuffer held({0.1, 0, 1, 1, 2.0});
    std::vector<std::int64_t> released;
    for (std::int64_t start : {40, 0, 20, 80, 60, 100, 140, 120, 160, 180, 200}) {
        auto out = held.insert(frame(std::nullopt, start));
        for (std::int64_t s : startsOf(out))
            released.push_back(s);
    }
    EXPECT_TRUE(std::is_sorted(released.begin(), released.end()));
    EXPECT_EQ(released.front(), 0);

    LiveAudioJitterBuffer passing(kPlayback);
    EXPECT_EQ(passing.insert(frame(std::nullopt, 40)).size(), 1u);
    EXPECT_TRUE(passing.insert(frame(std::nullopt, 0)).empty());
}

TEST(LiveAudioJitterBufferTest, MixedSequenceAndTimeFramesNeverBreakTheBuffer)
{
    // Sequence numbers and times disagree: no order is consistent, yet inserting must stay safe
    // and keep every frame accounted for.
    std::mt19937 random(7);
    LiveAudioJitterBuffer buffer({0.5, 0, 1, 1, 2.0});
    for (int index = 0; index < 2000; ++index) {
        std::optional<std::uint16_t> sequence;
        if (random() % 2)
            sequence = static_cast<std::uint16_t>(random());
        buffer.insert(frame(sequence, static_cast<std::int64_t>(random() % 100000)));
    }
    const auto d = buffer.diagnostics();
    EXPECT_EQ(d.insertedFrames, d.releasedFrames + d.droppedOverflowFrames + d.bufferedFrames);
}

TEST(LiveAudioJitterBufferTest, FollowsACameraRestartAfterAFewLateFrames)
{
    struct Case {
        const char* name;
        bool withSequence;
    };
    for (const Case& c : {Case{"sequence jump back", true}, Case{"timestamp reset", false}}) {
        SCOPED_TRACE(c.name);
        LiveAudioJitterBuffer buffer(kPlayback);
        for (int index = 0; index < 10; ++index)
            buffer.insert(frame(c.withSequence ? std::optional<std::uint16_t>(40000 + index) : std::nullopt, 900000 + index * 20));

        // The restarted camera counts from an earlier sequence number and from time zero again.
        std::vector<std::size_t> releases;
        for (int index = 0; index < 10; ++index)
            releases.push_back(buffer.insert(frame(c.withSequence ? std::optional<std::uint16_t>(20000 + index) : std::nullopt, index * 20)).size());
        const int dropped = LiveAudioJitterBuffer::kResynchronizeAfterLateFrames - 1;
        for (int index = 0; index < 10; ++index)
            EXPECT_EQ(releases[index], index < dropped ? 0u : 1u) << index;
        EXPECT_EQ(buffer.diagnostics().droppedLateFrames, dropped);
        EXPECT_EQ(buffer.diagnostics().resynchronizations, 1);
    }

    // An isolated late frame between on-time ones is only dropped.
    LiveAudioJitterBuffer buffer(kPlayback);
    std::uint16_t sequence = 100;
    for (int round = 0; round < 10; ++round) {
        buffer.insert(frame(sequence++, round * 40));
        EXPECT_TRUE(buffer.insert(frame(static_cast<std::uint16_t>(sequence - 5), 0)).empty());
    }
    EXPECT_EQ(buffer.diagnostics().resynchronizations, 0);
}

} // namespace
} // namespace orlentis
