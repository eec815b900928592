#include "AudioFixtures.h"
#include "FakeAudioOutputBackend.h"

#include "CameraAudio/LiveAudioPlaybackSink.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orlentis {
namespace {

using namespace std::chrono_literals;
using Kind = LiveAudioPlaybackSinkEvent::Kind;

const LiveAudioJitterBufferConfiguration kPlayback{0, 0, 0.768, 1, 2.0};

// 16 kHz mono PCM in 20 ms packets.
LiveAudioFormat pcmFormat()
{
    LiveAudioFormat format;
    format.codec = LiveAudioCodec::hpcm(16000);
    format.sampleRate = 16000;
    format.channels = 1;
    format.bytesPerPacket = 640;
    format.framesPerPacket = 320;
    format.bytesPerFrame = 2;
    format.bitsPerChannel = 16;
    return format;
}

class LiveAudioPlaybackSinkTest : public ::testing::Test {
protected:
    void SetUp() override { makeSink(kPlayback); }

    void makeSink(const LiveAudioJitterBufferConfiguration& configuration)
    {
        sink.reset();
        sink = std::make_unique<LiveAudioPlaybackSink>(configuration, QStringLiteral("test"), backend, clock);
        sink->setEventHandler([this](const LiveAudioPlaybackSinkEvent& event) {
            std::lock_guard lock(eventsLock);
            events.push_back(event);
        });
    }

    LiveAudioFrame frame(std::uint16_t sequence, const LiveAudioFormat& format = pcmFormat())
    {
        LiveAudioFrame f;
        f.format = format;
        f.samples = {QByteArray(640, '\x01')};
        f.presentationTime = MediaTime{sequence * 320LL, 16000};
        f.duration = MediaTime{320, 16000};
        f.sampleCount = 1;
        f.rtpSequenceNumber = sequence;
        f.receivedAt = clock->now();
        return f;
    }

    // Lets the sink, the player and the player's events posted back to the sink run.
    std::vector<LiveAudioPlaybackSinkEvent> settle()
    {
        sink->sync([] {});
        sink->player().sync([] {});
        sink->sync([] {});
        std::lock_guard lock(eventsLock);
        return std::exchange(events, {});
    }

    std::size_t played() { return backend->state().enqueued.size(); }

    std::shared_ptr<test::FakeAudioOutputBackend> backend = std::make_shared<test::FakeAudioOutputBackend>();
    std::shared_ptr<nimbra::ManualMonotonicClock> clock = std::make_shared<nimbra::ManualMonotonicClock>();
    std::unique_ptr<LiveAudioPlaybackSink> sink;
    std::mutex eventsLock;
    std::vector<LiveAudioPlaybackSinkEvent> events;
};

TEST_F(LiveAudioPlaybackSinkTest, DropsFramesThatAreUnconfiguredStaleOrOfAnotherFormat)
{
    sink->enqueue(frame(1));
    settle();
    ASSERT_TRUE(sink->configure(pcmFormat()));

    LiveAudioFrame stale = frame(2);
    clock->advance(1s);
    sink->enqueue(stale);
    LiveAudioFormat other = pcmFormat();
    other.profile = 1;
    sink->enqueue(frame(3, other));
    settle();
    EXPECT_EQ(sink->jitterDiagnostics().insertedFrames, 0);

    sink->enqueue(frame(4));
    settle();
    EXPECT_EQ(played(), 1u);

    sink->stop(QStringLiteral("test"));
    sink->enqueue(frame(5));
    settle();
    EXPECT_EQ(played(), 1u);
}

TEST_F(LiveAudioPlaybackSinkTest, ReconfiguresOnlyForAnotherFormat)
{
    ASSERT_TRUE(sink->configure(pcmFormat()));
    ASSERT_TRUE(sink->configure(pcmFormat()));
    EXPECT_EQ(backend->state().callbacks.size(), 1u);
    LiveAudioFormat other = pcmFormat();
    other.sampleRate = 8000;
    ASSERT_TRUE(sink->configure(other));
    EXPECT_EQ(backend->state().callbacks.size(), 2u);

    LiveAudioFormat unplayable = pcmFormat();
    unplayable.codec = LiveAudioCodec::g726(32);
    auto failed = sink->configure(unplayable);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().errorDescription(), "Unsupported codec: Audio codec G.726-32 is not playable");
    EXPECT_TRUE(sink->diagnostics().startsWith(QStringLiteral("format=PCM 8000Hz channels=1 ")));
}

TEST_F(LiveAudioPlaybackSinkTest, ReportsRecoveryOnceAndUnderrunsWithATargetRaise)
{
    ASSERT_TRUE(sink->configure(pcmFormat()));
    sink->enqueue(frame(1));
    sink->enqueue(frame(2));
    EXPECT_EQ(settle(), (std::vector<LiveAudioPlaybackSinkEvent>{{Kind::recovered, "Audio playback recovered."}}));

    while (backend->returnOldest())
        sink->player().sync([] {});
    EXPECT_EQ(settle(), (std::vector<LiveAudioPlaybackSinkEvent>{
                            {Kind::underrun, "Audio playback underrun activeBuffers=0 pendingFrames=0"}}));
    EXPECT_NEAR(sink->jitterDiagnostics().targetSeconds, 0.02, 1e-9);
    EXPECT_TRUE(sink->jitterDiagnostics().isRebuffering);

    // Rebuffering holds frames until target plus one frame is there; the restart recovers.
    sink->enqueue(frame(3));
    sink->enqueue(frame(4));
    sink->enqueue(frame(5));
    EXPECT_EQ(settle(), (std::vector<LiveAudioPlaybackSinkEvent>{{Kind::recovered, "Audio playback recovered."}}));

    // The raised target relaxes on the first frame 30 s after the change, not before.
    clock->advance(29s);
    sink->enqueue(frame(6));
    settle();
    EXPECT_NEAR(sink->jitterDiagnostics().targetSeconds, 0.02, 1e-9);
    clock->advance(1s);
    sink->enqueue(frame(7));
    settle();
    EXPECT_NEAR(sink->jitterDiagnostics().targetSeconds, 0, 1e-9);
}

TEST_F(LiveAudioPlaybackSinkTest, DecodeFailureSkipsTheRestOfTheReleasedFramesAndAsksForRecovery)
{
    QTemporaryDir folder;
    const test::ToneFixture ac3 = test::makeToneFixture(test::FixtureCodec::ac3, folder.path());
    ASSERT_TRUE(ac3.error.isEmpty()) << ac3.error.toStdString();
    // 32 ms frames: three stay held under a 80 ms target until a long fourth frame releases all three.
    makeSink({0.08, 0, 0.768, 1, 2.0});
    ASSERT_TRUE(sink->configure(ac3.format));
    std::vector<LiveAudioFrame> frames(ac3.frames.begin(), ac3.frames.begin() + 4);
    frames[1].samples = {QByteArray(ac3.frames[1].samples.front().size(), '\x5A')};
    frames[3].sampleCount = 5;
    for (LiveAudioFrame& f : frames) {
        f.receivedAt = clock->now();
        sink->enqueue(f);
    }
    const auto reported = settle();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].kind, Kind::failed);
    EXPECT_TRUE(reported[0].message.startsWith(QStringLiteral("Audio playback decode failed: Streaming decode failed: Audio decoding failed: ")))
        << reported[0].message.toStdString();
    EXPECT_EQ(played(), 1u);
    EXPECT_EQ(sink->jitterDiagnostics().releasedFrames, 3);
    EXPECT_TRUE(sink->needsRecovery());
    sink->stop(QStringLiteral("test"));
    EXPECT_FALSE(sink->needsRecovery());
}

TEST_F(LiveAudioPlaybackSinkTest, PassesOnOutputFailuresAndTheirNeedForRecovery)
{
    ASSERT_TRUE(sink->configure(pcmFormat()));
    backend->state().enqueueStatus = 5;
    sink->enqueue(frame(1));
    EXPECT_EQ(settle(), (std::vector<LiveAudioPlaybackSinkEvent>{{Kind::failed, "Audio output enqueue failed: 5"}}));
    EXPECT_TRUE(sink->needsRecovery());
    sink->stop(QStringLiteral("test"));
    EXPECT_FALSE(sink->needsRecovery());
}

} // namespace
} // namespace orlentis
