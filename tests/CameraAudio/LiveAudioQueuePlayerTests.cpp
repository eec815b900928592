#include "FakeAudioOutputBackend.h"

#include "CameraAudio/LiveAudioQueuePlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orlentis {
namespace {

using namespace std::chrono_literals;
using Event = LiveAudioQueuePlayerEvent;

AudioStreamDescription pcmFormat(std::uint32_t channels = 1)
{
    return AudioStreamDescription{16000, AudioFormatID::linearPCM, 12, 2 * channels, 1, 2 * channels, channels, 16};
}

LiveDecodedAudioFrame pcm(qsizetype bytes = 640, char fill = 'p')
{
    LiveDecodedAudioFrame frame;
    frame.format = pcmFormat();
    frame.data = QByteArray(bytes, fill);
    frame.frameCount = static_cast<std::uint32_t>(bytes / 2);
    frame.duration = MediaTime{static_cast<std::int64_t>(bytes / 2), 16000};
    return frame;
}

class LiveAudioQueuePlayerTest : public ::testing::Test {
protected:
    LiveAudioQueuePlayerTest()
    {
        player.setEventHandler([this](const Event& event) {
            std::lock_guard lock(eventsLock);
            events.push_back(event);
        });
    }

    std::vector<Event> takeEvents()
    {
        player.sync([] {});
        std::lock_guard lock(eventsLock);
        return std::exchange(events, {});
    }

    // Hands back every buffer in flight; the last one empties the output while it plays.
    void playOut()
    {
        player.sync([] {});
        while (backend->returnOldest())
            player.sync([] {});
    }

    std::shared_ptr<test::FakeAudioOutputBackend> backend = std::make_shared<test::FakeAudioOutputBackend>();
    std::shared_ptr<nimbra::ManualMonotonicClock> clock = std::make_shared<nimbra::ManualMonotonicClock>();
    LiveAudioQueuePlayer player{QStringLiteral("test"), backend, clock};
    std::mutex eventsLock;
    std::vector<Event> events;
};

TEST_F(LiveAudioQueuePlayerTest, DropsFramesUntilConfiguredAndAfterStop)
{
    player.enqueue(pcm());
    EXPECT_EQ(player.depth().pendingFrames + player.depth().activeBuffers, 0);
    ASSERT_TRUE(player.configure(pcmFormat()));
    player.stop(QStringLiteral("test"));
    player.enqueue(pcm());
    EXPECT_TRUE(backend->state().enqueued.empty());
}

TEST_F(LiveAudioQueuePlayerTest, SizesBuffersByFrameSize)
{
    for (auto [channels, bytes] : std::vector<std::pair<std::uint32_t, qsizetype>>{{1, 65536}, {2, 65536}, {8, 65536}, {12, 98304}}) {
        ASSERT_TRUE(player.configure(pcmFormat(channels)));
        const auto depth = player.depth();
        EXPECT_EQ(depth.bufferByteSize, bytes) << channels;
        EXPECT_EQ(depth.availableBuffers, LiveAudioQueuePlayer::kBufferCount);
    }
}

TEST_F(LiveAudioQueuePlayerTest, StartsOnTheSecondBufferAndDeepensOnEveryUnderrun)
{
    ASSERT_TRUE(player.configure(pcmFormat()));
    player.enqueue(pcm());
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_EQ(backend->state().starts, 0);
    player.enqueue(pcm());
    EXPECT_EQ(takeEvents(), std::vector<Event>{Event{Event::Started{2}}});

    struct Step {
        int maximumActive, maximumPending;
    };
    for (const Step& expected : {Step{10, 5}, Step{12, 6}, Step{14, 6}, Step{14, 6}}) {
        playOut();
        EXPECT_EQ(takeEvents(), (std::vector<Event>{Event{Event::Underrun{0, 0}}}));
        const auto depth = player.depth();
        EXPECT_EQ(depth.maximumActiveBuffers, expected.maximumActive);
        EXPECT_EQ(depth.maximumPendingFrames, expected.maximumPending);
        EXPECT_FALSE(depth.isStarted);
        player.enqueue(pcm());
        player.enqueue(pcm());
        EXPECT_EQ(takeEvents(), std::vector<Event>{Event{Event::Started{2}}});
    }
    EXPECT_EQ(backend->state().pauses, 4);
}

TEST_F(LiveAudioQueuePlayerTest, RelaxesDepthOneStepPerThirtySecondsWithoutUnderrun)
{
    ASSERT_TRUE(player.configure(pcmFormat()));
    player.enqueue(pcm());
    player.enqueue(pcm());
    playOut(); // underrun: 10 and 5
    for (int index = 0; index < 4; ++index)
        player.enqueue(pcm());
    player.sync([] {}); // queued work runs before the clock moves past the frames' freshness

    clock->advance(29s);
    backend->returnOldest();
    EXPECT_EQ(player.depth().maximumActiveBuffers, 10);
    clock->advance(1s);
    backend->returnOldest();
    EXPECT_EQ(player.depth().maximumActiveBuffers, 9);
    EXPECT_EQ(player.depth().maximumPendingFrames, 4);
    backend->returnOldest();
    EXPECT_EQ(player.depth().maximumActiveBuffers, 9); // the next step needs another 30 s
}

TEST_F(LiveAudioQueuePlayerTest, KeepsAtMostEightBuffersInFlightAndDropsTheOldestPendingFrames)
{
    ASSERT_TRUE(player.configure(pcmFormat()));
    for (char fill = 'a'; fill < 'a' + 13; ++fill)
        player.enqueue(pcm(640, fill));
    const auto depth = player.depth();
    EXPECT_EQ(depth.activeBuffers, 8);
    EXPECT_EQ(depth.pendingFrames, 4);
    EXPECT_EQ(depth.droppedPendingFrames, 1);
    backend->returnOldest();
    player.sync([] {});
    EXPECT_EQ(backend->state().enqueued.back(), QByteArray(640, 'j')); // 'i' was dropped, 'j' is next
}

TEST_F(LiveAudioQueuePlayerTest, DropsAFrameLargerThanABuffer)
{
    ASSERT_TRUE(player.configure(pcmFormat()));
    player.enqueue(pcm(65537));
    player.enqueue(pcm(65536));
    const auto depth = player.depth();
    EXPECT_EQ(depth.pendingFrames, 0);
    EXPECT_EQ(depth.activeBuffers, 1);
    EXPECT_EQ(backend->state().enqueued.size(), 1u);
}

TEST_F(LiveAudioQueuePlayerTest, IgnoresBuffersOfAStoppedOutput)
{
    ASSERT_TRUE(player.configure(pcmFormat()));
    player.enqueue(pcm());
    const auto oldCallback = backend->state().callbacks.back();
    ASSERT_TRUE(player.configure(pcmFormat()));
    player.enqueue(pcm());
    oldCallback(1);
    const auto depth = player.depth();
    EXPECT_EQ(depth.activeBuffers, 1);
    EXPECT_EQ(depth.availableBuffers, LiveAudioQueuePlayer::kBufferCount - 1);
}

TEST_F(LiveAudioQueuePlayerTest, NeedsRecoveryWhenOutputFailsOrStopsReturningBuffers)
{
    ASSERT_TRUE(player.configure(pcmFormat()));
    EXPECT_FALSE(player.needsRecovery());
    player.enqueue(pcm());
    player.enqueue(pcm());
    player.sync([] {});
    clock->advance(2900ms);
    EXPECT_FALSE(player.needsRecovery());
    clock->advance(200ms);
    EXPECT_TRUE(player.needsRecovery());
    backend->returnOldest();
    EXPECT_FALSE(player.needsRecovery());

    backend->state().enqueueStatus = 5;
    player.enqueue(pcm());
    EXPECT_EQ(takeEvents().back(), Event{Event::Failed{QStringLiteral("Audio output enqueue failed: 5")}});
    EXPECT_TRUE(player.needsRecovery());
    player.stop(QStringLiteral("test"));
    EXPECT_FALSE(player.needsRecovery());
}

TEST_F(LiveAudioQueuePlayerTest, FailedStartIsRetriedAtTheNextDrain)
{
    ASSERT_TRUE(player.configure(pcmFormat()));
    backend->state().startStatus = 2;
    player.enqueue(pcm());
    player.enqueue(pcm());
    EXPECT_EQ(takeEvents(), std::vector<Event>{Event{Event::Failed{QStringLiteral("Audio output start failed: 2")}}});
    backend->state().startStatus = 0;
    player.enqueue(pcm());
    EXPECT_EQ(takeEvents(), std::vector<Event>{Event{Event::Started{3}}});
    EXPECT_FALSE(player.needsRecovery());
}

TEST_F(LiveAudioQueuePlayerTest, ReportsOpenAndAllocationFailures)
{
    backend->state().openStatus = -1;
    auto opened = player.configure(pcmFormat());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().errorDescription(), "Streaming decode failed: Audio output device could not be opened: -1");
    player.enqueue(pcm());
    EXPECT_EQ(player.depth().pendingFrames, 0);

    backend->state().openStatus = 0;
    backend->state().allocationFailsAt = 3;
    auto allocated = player.configure(pcmFormat());
    ASSERT_FALSE(allocated);
    EXPECT_EQ(allocated.error().errorDescription(), "Streaming decode failed: Audio output buffer allocation failed: -108");
    EXPECT_EQ(player.depth().availableBuffers, 0);
    EXPECT_EQ(backend->state().stops, 1);
}

TEST_F(LiveAudioQueuePlayerTest, ClampsVolumeAndAppliesItAtTheNextConfiguration)
{
    struct Case {
        float given, applied;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    for (const Case& c : {Case{nan, 1}, Case{infinity, 1}, Case{-0.5f, 0}, Case{1.5f, 1}, Case{0.25f, 0.25f}}) {
        player.setVolume(c.given);
        EXPECT_EQ(player.depth().volume, c.applied) << c.given;
    }
    ASSERT_TRUE(player.configure(pcmFormat()));
    EXPECT_EQ(backend->state().volumes.back(), 0.25f);
    player.setVolume(0.5f);
    player.sync([] {});
    EXPECT_EQ(backend->state().volumes.back(), 0.5f);
    EXPECT_TRUE(player.diagnostics().contains(QStringLiteral("volume=0.5 ")));
}

} // namespace
} // namespace orlentis
