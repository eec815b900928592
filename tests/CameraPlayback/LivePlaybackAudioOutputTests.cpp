#include "CameraPlayback/LivePlaybackAudioOutput.h"

#include "LivePlaybackTestDoubles.h"

#include <gtest/gtest.h>

using namespace orlentis;
using namespace std::chrono_literals;

namespace {

LiveAudioFormat format(std::int64_t sampleRate = 8000, LiveAudioCodec codec = LiveAudioCodec::of(LiveAudioCodec::Kind::ulaw))
{
    LiveAudioFormat value;
    value.codec = codec;
    value.sampleRate = sampleRate;
    value.channels = 1;
    return value;
}

LiveAudioFrame frame()
{
    LiveAudioFrame value;
    value.format = format();
    value.samples = {QByteArray(160, '\x7f')};
    return value;
}

class CountingLease final : public PlaybackAudioLease {
public:
    explicit CountingLease(int& releases) : m_releases(releases) {}
    bool allowsPlayback() const override { return true; }
    void release() override { ++m_releases; }

private:
    int& m_releases;
};

struct AudioHarness {
    std::shared_ptr<nimbra::ManualMonotonicClock> clock = std::make_shared<nimbra::ManualMonotonicClock>();
    std::vector<std::shared_ptr<test::FakeAudioSink>> sinks;
    int leases = 0;
    int releases = 0;
    LiveApplicationAudioSession::EventHandler sessionHandler;
    std::vector<std::pair<LiveAudioPlaybackSinkEvent, std::int64_t>> events;
    std::mutex eventsMutex;
    std::shared_ptr<std::atomic<bool>> hasDevice = std::make_shared<std::atomic<bool>>(true);

    std::shared_ptr<LivePlaybackAudioOutput> output = LivePlaybackAudioOutput::make(
        [this] {
            auto sink = std::make_shared<test::FakeAudioSink>();
            sinks.push_back(sink);
            return sink;
        },
        [this](LiveApplicationAudioSession::EventHandler handler)
            -> std::expected<std::unique_ptr<PlaybackAudioLease>, OrlentisError> {
            ++leases;
            sessionHandler = std::move(handler);
            return std::make_unique<CountingLease>(releases);
        },
        clock, [device = hasDevice] { return device->load(); });

    std::vector<QString> messages()
    {
        std::lock_guard guard(eventsMutex);
        std::vector<QString> texts;
        for (const auto& [event, session] : events)
            texts.push_back(event.message);
        return texts;
    }

    AudioHarness()
    {
        output->setEventHandler([this](const LiveAudioPlaybackSinkEvent& event, std::int64_t sessionID) {
            std::lock_guard guard(eventsMutex);
            events.emplace_back(event, sessionID);
        });
    }
};

} // namespace

TEST(LivePlaybackAudioOutputTests, OnlyTheCurrentSessionsFormatAndFramesPlay)
{
    AudioHarness harness;
    ASSERT_TRUE(harness.output->setAudioPlaybackEnabled(true).has_value());
    harness.output->beginSession(8);
    ASSERT_TRUE(harness.output->update(format(), 7).has_value());
    EXPECT_TRUE(harness.sinks.empty());
    ASSERT_TRUE(harness.output->update(format(), 8).has_value());
    ASSERT_EQ(harness.sinks.size(), 1u);
    harness.output->enqueue(frame(), 7);
    harness.output->enqueue(frame(), 8);
    EXPECT_EQ(harness.sinks[0]->enqueued, 1);
}

TEST(LivePlaybackAudioOutputTests, AudioOffKeepsTheFormatAndSwitchingOnPlaysItAtTheSetVolume)
{
    AudioHarness harness;
    harness.output->setVolume(0.25f);
    harness.output->beginSession(1);
    ASSERT_TRUE(harness.output->update(format(), 1).has_value());
    EXPECT_EQ(harness.leases, 0);
    EXPECT_TRUE(harness.sinks.empty());
    ASSERT_TRUE(harness.output->setAudioPlaybackEnabled(true).has_value());
    EXPECT_EQ(harness.leases, 1);
    ASSERT_EQ(harness.sinks.size(), 1u);
    EXPECT_EQ(harness.sinks[0]->volume, 0.25f);
    // Presentation set to its current value attempts nothing.
    ASSERT_TRUE(harness.output->setPresentationActive(true, QStringLiteral("same")).has_value());
    EXPECT_EQ(harness.sinks.size(), 1u);
}

TEST(LivePlaybackAudioOutputTests, UnplayableCodecIsRefusedWithItsName)
{
    AudioHarness harness;
    ASSERT_TRUE(harness.output->setAudioPlaybackEnabled(true).has_value());
    harness.output->beginSession(1);
    const auto refused = harness.output->update(format(8000, LiveAudioCodec::g726(32)), 1);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().errorCase(), OrlentisError::Case::streamingUnsupportedCodec);
    EXPECT_EQ(refused.error().text(), QStringLiteral("Audio codec G.726-32 is not playable"));
    EXPECT_TRUE(harness.sinks.empty());
}

TEST(LivePlaybackAudioOutputTests, FailingSinkIsRebuiltAtMostEveryTwoSeconds)
{
    AudioHarness harness;
    ASSERT_TRUE(harness.output->setAudioPlaybackEnabled(true).has_value());
    harness.output->beginSession(1);
    ASSERT_TRUE(harness.output->update(format(), 1).has_value());
    harness.sinks[0]->failing = true;

    harness.clock->advance(1500ms);
    harness.output->recoverIfNeeded(harness.clock->now());
    EXPECT_EQ(harness.sinks.size(), 1u);
    harness.clock->advance(500ms);
    harness.output->recoverIfNeeded(harness.clock->now());
    ASSERT_EQ(harness.sinks.size(), 2u);
    EXPECT_EQ(harness.sinks[0]->stopReasons, std::vector<QString>{QStringLiteral("audio output recovery")});
    harness.output->recoverIfNeeded(harness.clock->now());
    EXPECT_EQ(harness.sinks.size(), 2u);
}

// Without an output device the sink is rebuilt a few times, then the output says so once and
// waits for the device list to change or for audio to be switched on again.
TEST(LivePlaybackAudioOutputTests, WithoutAnOutputDeviceItGivesUpAfterAFewTriesUntilTheDevicesChange)
{
    AudioHarness harness;
    harness.hasDevice->store(false);
    ASSERT_TRUE(harness.output->setAudioPlaybackEnabled(true).has_value());
    harness.output->beginSession(1);
    ASSERT_TRUE(harness.output->update(format(), 1).has_value());
    const auto failAndWait = [&] {
        for (const auto& sink : harness.sinks)
            sink->failing = true;
        harness.clock->advance(2s);
        harness.output->recoverIfNeeded(harness.clock->now());
    };
    for (int minute = 0; minute < 30; ++minute)
        failAndWait();
    const auto built = 1u + LivePlaybackAudioOutput::kMaximumAttemptsWithoutDevice;
    EXPECT_EQ(harness.sinks.size(), built);
    harness.output->rebuild(QStringLiteral("audio stalled"));
    EXPECT_EQ(harness.sinks.size(), built) << "a stall does not start the tries again";
    auto texts = harness.messages();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), LivePlaybackAudioOutput::kNoOutputDeviceMessage), 1);

    // The device list changes (still no device): a new round of tries, then one more message.
    harness.output->outputDevicesChanged();
    EXPECT_EQ(harness.sinks.size(), built + 1);
    for (int minute = 0; minute < 30; ++minute)
        failAndWait();
    EXPECT_EQ(harness.sinks.size(), 2 * built);
    texts = harness.messages();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), LivePlaybackAudioOutput::kNoOutputDeviceMessage), 2);

    // Audio switched off and on again tries again too; with a device the tries are not bounded.
    ASSERT_TRUE(harness.output->setAudioPlaybackEnabled(false).has_value());
    harness.hasDevice->store(true);
    ASSERT_TRUE(harness.output->setAudioPlaybackEnabled(true).has_value());
    const auto before = harness.sinks.size();
    for (int minute = 0; minute < 10; ++minute)
        failAndWait();
    EXPECT_EQ(harness.sinks.size(), before + 10);
    texts = harness.messages();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), LivePlaybackAudioOutput::kNoOutputDeviceMessage), 2);
}

TEST(LivePlaybackAudioOutputTests, SuspensionStopsTheSinkButKeepsTheLeaseUntilResume)
{
    AudioHarness harness;
    ASSERT_TRUE(harness.output->setAudioPlaybackEnabled(true).has_value());
    harness.output->beginSession(3);
    ASSERT_TRUE(harness.output->update(format(), 3).has_value());
    ASSERT_TRUE(harness.sessionHandler);

    harness.sessionHandler(LiveAudioSessionEvent::suspended(QStringLiteral("Another app took the audio device.")));
    harness.output->allowsPlayback(); // runs after the posted event on the output's queue
    EXPECT_EQ(harness.sinks[0]->stopReasons, std::vector<QString>{QStringLiteral("Another app took the audio device.")});
    {
        std::lock_guard guard(harness.eventsMutex);
        ASSERT_EQ(harness.events.size(), 1u);
        EXPECT_EQ(harness.events[0].second, 3);
    }
    harness.sessionHandler(LiveAudioSessionEvent::resume());
    harness.output->allowsPlayback();
    EXPECT_EQ(harness.sinks.size(), 2u);
    EXPECT_EQ(harness.leases, 1);
    EXPECT_EQ(harness.releases, 0);

    harness.output->endSession(QStringLiteral("done"));
    EXPECT_EQ(harness.releases, 1);
}
