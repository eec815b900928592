#include "OrlentisPlayback/CameraPlaybackSessionModel.h"

#include "CameraPlayback/LivePlaybackTestDoubles.h"
#include "TestCamera.h"

#include <gtest/gtest.h>

using namespace orlentis;

TEST(CameraPlaybackTerminationTests, StopAllTearsDownEveryPlayingCameraAtTheServer)
{
    test::TestCamera server;
    ASSERT_NE(server.port(), 0);
    test::PlaybackHarness harness;
    std::vector<std::unique_ptr<CameraPlaybackSessionModel>> sessions;
    for (int index = 0; index < 3; ++index) {
        CameraPlaybackSessionModel::Environment environment;
        environment.playback = harness.dependencies();
        environment.playback.makeSession = [](CameraRecord camera, QList<UniFiProtectSystemRecord> systems) {
            return LiveSessionFactory::makeSession(std::move(camera), std::move(systems));
        };
        environment.playback.clock = nimbra::MonotonicClock::system();
        environment.playback.schedule = {};
        environment.playback.scheduleHealth = {};
        environment.playback.jitter = {};
        CameraRecord camera;
        camera.id = QUuid::createUuid();
        camera.name = QStringLiteral("Camera %1").arg(index + 1);
        camera.endpoint = server.url();
        sessions.push_back(std::make_unique<CameraPlaybackSessionModel>(camera.id, camera, std::nullopt, 16.0 / 9.0, environment));
        sessions.back()->start();
        // One at a time: the test server's shared media can abort when several clients set it up at once.
        ASSERT_TRUE(test::waitUntil([&] {
            return sessions.back()->status().kind == LiveStreamStatus::Kind::streaming;
        }, 30000));
    }
    EXPECT_TRUE(CameraPlaybackSessionModel::hasActiveStreaming());

    QCoro::waitFor(CameraPlaybackSessionModel::stopAll());
    EXPECT_TRUE(test::waitUntil([&] { return server.count("TEARDOWN") == 3; }, 10000)) << server.count("TEARDOWN");
    EXPECT_FALSE(CameraPlaybackSessionModel::hasActiveStreaming());
    for (const auto& session : sessions)
        EXPECT_EQ(session->status().kind, LiveStreamStatus::Kind::stopped);
    CameraPlaybackSessionModel::resetTerminationForTesting();
}
