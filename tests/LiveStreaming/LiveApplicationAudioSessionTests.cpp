#include "LiveStreaming/LiveApplicationAudioSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace orlentis;
using Coordinator = LiveApplicationAudioSession::Coordinator;

namespace {

// Records what the coordinator asks of the platform and can make configuring fail.
struct FakePlatform {
    std::mutex mutex;
    std::vector<bool> configureCalls;
    int deactivateCalls = 0;
    bool failConfigure = false;

    std::shared_ptr<Coordinator> makeCoordinator()
    {
        return Coordinator::make(
            [this](bool capture) -> std::expected<void, OrlentisError> {
                std::lock_guard lock(mutex);
                configureCalls.push_back(capture);
                if (failConfigure)
                    return std::unexpected(OrlentisError::failed(QStringLiteral("The audio device is busy.")));
                return {};
            },
            [this]() -> std::expected<void, OrlentisError> {
                std::lock_guard lock(mutex);
                ++deactivateCalls;
                return {};
            });
    }
};

struct EventLog {
    std::mutex mutex;
    std::vector<LiveAudioSessionEvent> events;

    LiveApplicationAudioSession::EventHandler handler()
    {
        return [this](const LiveAudioSessionEvent& event) {
            std::lock_guard lock(mutex);
            events.push_back(event);
        };
    }
};

} // namespace

TEST(LiveApplicationAudioSession, LeasesKeepTheSessionActiveUntilTheLastIsReleased)
{
    FakePlatform platform;
    auto coordinator = platform.makeCoordinator();
    EXPECT_TRUE(coordinator->allowsPlayback());

    auto first = coordinator->acquirePlayback({});
    auto second = coordinator->acquirePlayback({});
    ASSERT_TRUE(first && second);
    EXPECT_TRUE((*first)->allowsPlayback());
    EXPECT_EQ(platform.configureCalls, std::vector<bool>{false}) << "the second lease needs no new configuration";
    EXPECT_TRUE(coordinator->isActive());

    (*first)->release();
    EXPECT_TRUE(coordinator->isActive());
    EXPECT_EQ(platform.deactivateCalls, 0);

    (*second)->release();
    (*second)->release();
    second->reset(); // destroying a released lease does not release it again
    EXPECT_EQ(platform.deactivateCalls, 1);
    EXPECT_FALSE(coordinator->isActive());
    EXPECT_EQ(coordinator->ownerCount(), 0u);
}

TEST(LiveApplicationAudioSession, DestroyingALeaseReleasesIt)
{
    FakePlatform platform;
    auto coordinator = platform.makeCoordinator();
    {
        auto lease = coordinator->acquirePlayback({});
        ASSERT_TRUE(lease);
        EXPECT_EQ(coordinator->ownerCount(), 1u);
    }
    EXPECT_EQ(coordinator->ownerCount(), 0u);
    EXPECT_EQ(platform.deactivateCalls, 1);
}

// Many threads releasing the same lease at once notify the coordinator once.
TEST(LiveApplicationAudioSession, ConcurrentReleasesDeactivateOnce)
{
    FakePlatform platform;
    auto coordinator = platform.makeCoordinator();
    auto lease = coordinator->acquirePlayback({});
    ASSERT_TRUE(lease);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { (*lease)->release(); });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(platform.deactivateCalls, 1);
}

TEST(LiveApplicationAudioSession, FailedConfigurationRegistersNoLease)
{
    FakePlatform platform;
    platform.failConfigure = true;
    auto coordinator = platform.makeCoordinator();
    auto lease = coordinator->acquirePlayback({});
    ASSERT_FALSE(lease);
    EXPECT_EQ(lease.error().errorDescription(), QStringLiteral("The audio device is busy."));
    EXPECT_EQ(coordinator->ownerCount(), 0u);
    EXPECT_FALSE(coordinator->isActive());

    auto capture = coordinator->beginCapture();
    EXPECT_FALSE(capture);
    EXPECT_EQ(coordinator->captureCount(), 0);
}

TEST(LiveApplicationAudioSession, CaptureConfiguresAndDeactivates)
{
    FakePlatform platform;
    auto coordinator = platform.makeCoordinator();
    coordinator->endCapture(); // unmatched: the count stays at 0
    EXPECT_EQ(coordinator->captureCount(), 0);
    const int deactivationsBefore = platform.deactivateCalls;

    ASSERT_TRUE(coordinator->beginCapture());
    EXPECT_EQ(platform.configureCalls, std::vector<bool>{true});
    EXPECT_EQ(coordinator->configuredCapture(), true);

    // Already configured with capture: a new lease configures nothing.
    auto lease = coordinator->acquirePlayback({});
    ASSERT_TRUE(lease);
    EXPECT_EQ(platform.configureCalls, std::vector<bool>{true});

    // The last capture ends while playback goes on: back to playback only, still active.
    coordinator->endCapture();
    EXPECT_EQ(platform.configureCalls, (std::vector<bool>{true, false}));
    EXPECT_TRUE(coordinator->isActive());
    EXPECT_EQ(platform.deactivateCalls, deactivationsBefore);

    (*lease)->release();
    EXPECT_EQ(platform.deactivateCalls, deactivationsBefore + 1);

    // Capture alone: configure with capture once, deactivate once.
    ASSERT_TRUE(coordinator->beginCapture());
    coordinator->endCapture();
    EXPECT_EQ(platform.configureCalls, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(platform.deactivateCalls, deactivationsBefore + 2);
    EXPECT_FALSE(coordinator->isActive());
}

TEST(LiveApplicationAudioSession, ResumeByUser)
{
    FakePlatform platform;
    auto coordinator = platform.makeCoordinator();
    EventLog log;
    auto lease = coordinator->acquirePlayback(log.handler());
    ASSERT_TRUE(lease);

    // Nothing interrupted: no event, no change.
    coordinator->resumePlaybackByUser();
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(platform.configureCalls.size(), 1u);

    // Interrupted while media services are gone: the user cannot resume yet.
    coordinator->setInterrupted(true);
    EXPECT_FALSE((*lease)->allowsPlayback());
    coordinator->setMediaAvailable(false);
    coordinator->resumePlaybackByUser();
    EXPECT_TRUE(log.events.empty());
    coordinator->setMediaAvailable(true);

    // The session is still configured: resuming needs no call.
    coordinator->resumePlaybackByUser();
    EXPECT_EQ(log.events, std::vector<LiveAudioSessionEvent>{LiveAudioSessionEvent::resume()});
    EXPECT_TRUE((*lease)->allowsPlayback());
    EXPECT_EQ(platform.configureCalls.size(), 1u);
}

TEST(LiveApplicationAudioSession, FailedResumeSuspendsUntilTheNextResume)
{
    FakePlatform platform;
    auto coordinator = platform.makeCoordinator();
    EventLog log;
    auto lease = coordinator->acquirePlayback(log.handler());
    ASSERT_TRUE(lease);
    // A capture that begins and ends while interrupted leaves the session in capture mode, so the
    // resume has to reconfigure.
    coordinator->setInterrupted(true);
    ASSERT_TRUE(coordinator->beginCapture());
    coordinator->endCapture();

    platform.failConfigure = true;
    coordinator->resumePlaybackByUser();
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0], LiveAudioSessionEvent::suspended(
                                 QStringLiteral("Audio could not resume: The audio device is busy.")));
    EXPECT_FALSE(coordinator->isActive());
    EXPECT_FALSE((*lease)->allowsPlayback());

    platform.failConfigure = false;
    coordinator->resumePlaybackByUser();
    ASSERT_EQ(log.events.size(), 2u);
    EXPECT_EQ(log.events[1], LiveAudioSessionEvent::resume());
    EXPECT_TRUE(coordinator->isActive());
    EXPECT_EQ(coordinator->configuredCapture(), false);
}

// Handlers run on the coordinator's queue; one that releases its own lease or asks the coordinator
// something calls back in inline, and every other holder is still told.
TEST(LiveApplicationAudioSession, HandlersMayCallBackIn)
{
    FakePlatform platform;
    auto coordinator = platform.makeCoordinator();
    std::unique_ptr<LiveApplicationAudioSession::PlaybackLease> selfReleasing;
    std::atomic<int> calls = 0;
    auto first = coordinator->acquirePlayback([&](const LiveAudioSessionEvent&) {
        ++calls;
        EXPECT_TRUE(selfReleasing->allowsPlayback());
        selfReleasing->release();
    });
    ASSERT_TRUE(first);
    selfReleasing = std::move(*first);
    auto second = coordinator->acquirePlayback([&](const LiveAudioSessionEvent&) { ++calls; });
    auto third = coordinator->acquirePlayback([&](const LiveAudioSessionEvent&) { ++calls; });
    ASSERT_TRUE(second && third);

    coordinator->sendRebuild();
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(coordinator->ownerCount(), 2u);
}

// Whichever of two holders hears the event first gives up both leases (as when closing one
// playback closes its companion): the other holder is no longer called.
TEST(LiveApplicationAudioSession, ALeaseReleasedDuringAnEventIsNotCalled)
{
    FakePlatform platform;
    auto coordinator = platform.makeCoordinator();
    std::unique_ptr<LiveApplicationAudioSession::PlaybackLease> leases[2];
    std::atomic<int> calls = 0;
    auto releaseBoth = [&](const LiveAudioSessionEvent&) {
        ++calls;
        leases[0]->release();
        leases[1]->release();
    };
    for (auto& lease : leases) {
        auto acquired = coordinator->acquirePlayback(releaseBoth);
        ASSERT_TRUE(acquired);
        lease = std::move(*acquired);
    }
    coordinator->sendRebuild();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(coordinator->ownerCount(), 0u);
    EXPECT_EQ(platform.deactivateCalls, 1);
}

TEST(LiveApplicationAudioSession, SharedCoordinatorNeverFails)
{
    auto lease = LiveApplicationAudioSession::acquirePlayback({});
    ASSERT_TRUE(lease);
    EXPECT_TRUE((*lease)->allowsPlayback());
    EXPECT_TRUE(LiveApplicationAudioSession::beginCapture());
    LiveApplicationAudioSession::endCapture();
    LiveApplicationAudioSession::resumePlaybackByUser();
    EXPECT_EQ(LiveApplicationAudioSession::shared(), LiveApplicationAudioSession::shared());
}
