#include "OrlentisPlayback/CameraPlaybackSessionModel.h"

#include "CameraPlayback/LivePlaybackTestDoubles.h"
#include "PlaybackTestFakes.h"
#include "Support/TestEnvironment.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace orlentis;

namespace {

// An ONVIF camera, so that PTZ is looked for; the playback sessions are the harness's fakes.
CameraRecord cameraRecord(const QString& endpoint = QStringLiteral("http://127.0.0.1:8080/onvif/device_service"))
{
    CameraRecord camera;
    camera.id = QUuid::createUuid();
    camera.name = QStringLiteral("Front Door");
    camera.kind = CameraConnectionKind::onvif;
    camera.endpoint = endpoint;
    return camera;
}

struct SessionFixture {
    test::PlaybackHarness harness;
    std::shared_ptr<test::FakeCameraCapture> capture = std::make_shared<test::FakeCameraCapture>();
    std::shared_ptr<test::RecordingPTZController> ptzService = std::make_shared<test::RecordingPTZController>();
    std::shared_ptr<int> resolves = std::make_shared<int>(0);
    bool permitsEverything = true;

    CameraPlaybackSessionModel::Environment environment()
    {
        CameraPlaybackSessionModel::Environment environment;
        environment.playback = harness.dependencies();
        environment.ptz = test::ptzDependencies(ptzService, resolves);
        environment.ptz.permits = {};
        environment.makeCapture = [this](const CameraRecord&) { return capture; };
        environment.permits = [this](ManagedFeature) { return permitsEverything; };
        return environment;
    }
    std::unique_ptr<CameraPlaybackSessionModel> make(const CameraRecord& camera, double ratio = 16.0 / 9.0)
    {
        return std::make_unique<CameraPlaybackSessionModel>(camera.id, camera, std::nullopt, ratio, environment());
    }
};

void settle()
{
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
}

} // namespace

TEST(CameraPlaybackSessionModelTests, DisplayAspectRatioFallsBackAndTurns)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double source;
        int quarterTurns;
        double expected;
    };
    for (const auto& [source, turns, expected] : std::initializer_list<Case>{
             {0, 0, 16.0 / 9.0}, {-2, 0, 16.0 / 9.0}, {nan, 0, 16.0 / 9.0}, {infinity, 0, 16.0 / 9.0},
             {0, 1, 9.0 / 16.0}, {nan, 3, 9.0 / 16.0}, {0.5, 2, 0.5}, {0.5, 1, 2.0}, {4.0 / 3.0, 0, 4.0 / 3.0}}) {
        EXPECT_DOUBLE_EQ(CameraPlaybackSessionModel::displayAspectRatio(source, CameraOrientation::make(turns)), expected)
            << source << " turned " << turns;
    }
}

TEST(CameraPlaybackSessionModelTests, ReportsOnlyFiniteVideoSizesWithinBounds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(CameraPlaybackSessionModel::isReportableVideoSize({1920, 1080}));
    EXPECT_TRUE(CameraPlaybackSessionModel::isReportableVideoSize({1, 32768}));
    EXPECT_FALSE(CameraPlaybackSessionModel::isReportableVideoSize({0.5, 100}));
    EXPECT_FALSE(CameraPlaybackSessionModel::isReportableVideoSize({32769, 100}));
    EXPECT_FALSE(CameraPlaybackSessionModel::isReportableVideoSize({nan, 100}));
    EXPECT_FALSE(CameraPlaybackSessionModel::isReportableVideoSize({std::numeric_limits<double>::infinity(), 100}));
}

TEST(CameraPlaybackSessionModelTests, StartsOnceAndMirrorsThePlayback)
{
    SessionFixture fixture;
    auto session = fixture.make(cameraRecord());
    EXPECT_EQ(session->status().kind, LiveStreamStatus::Kind::idle);
    EXPECT_FALSE(CameraPlaybackSessionModel::hasActiveStreaming());
    session->start();
    session->start();
    ASSERT_TRUE(test::waitUntil([&] { return fixture.harness.sessions.size() == 1 && fixture.harness.sessions[0]->starts == 1; }));
    settle();
    EXPECT_EQ(fixture.harness.sessions.size(), 1u);
    EXPECT_TRUE(session->didStart());
    fixture.harness.sessions[0]->yield(LiveStreamStatus::streaming());
    ASSERT_TRUE(test::waitUntil([&] { return session->status().kind == LiveStreamStatus::Kind::streaming; }));
    EXPECT_TRUE(CameraPlaybackSessionModel::hasActiveStreaming());

    session->stop(false, QStringLiteral("playback session stop"));
    ASSERT_TRUE(test::waitUntil([&] { return session->status().kind == LiveStreamStatus::Kind::stopped; }));
    EXPECT_TRUE(session->didStop());
    EXPECT_FALSE(CameraPlaybackSessionModel::hasActiveStreaming());
}

TEST(CameraPlaybackSessionModelTests, NeverStartedOrReleasedSessionsAreNotActive)
{
    SessionFixture fixture;
    auto session = fixture.make(cameraRecord());
    // Playing without start(): the owner never started it, so nothing streams on its behalf.
    session->playback().start();
    ASSERT_TRUE(test::waitUntil([&] { return fixture.harness.sessions.size() == 1; }));
    fixture.harness.sessions[0]->yield(LiveStreamStatus::streaming());
    ASSERT_TRUE(test::waitUntil([&] { return session->status().kind == LiveStreamStatus::Kind::streaming; }));
    EXPECT_FALSE(CameraPlaybackSessionModel::hasActiveStreaming());

    auto started = fixture.make(cameraRecord());
    started->start();
    ASSERT_TRUE(test::waitUntil([&] { return fixture.harness.sessions.size() == 2; }));
    fixture.harness.sessions[1]->yield(LiveStreamStatus::connecting());
    ASSERT_TRUE(test::waitUntil([] { return CameraPlaybackSessionModel::hasActiveStreaming(); }));
    QCoro::waitFor(started->playback().stop(true, QStringLiteral("test finished")));
    started.reset();
    EXPECT_FALSE(CameraPlaybackSessionModel::hasActiveStreaming());
    QCoro::waitFor(session->playback().stop(true, QStringLiteral("test finished")));
}

TEST(CameraPlaybackSessionModelTests, UpdateAdoptsOnlyANewConnectionOfTheSameCamera)
{
    SessionFixture fixture;
    const auto camera = cameraRecord();
    auto session = fixture.make(camera);
    session->ptz().setEnabled(true);
    ASSERT_TRUE(test::waitUntil([&] { return session->ptz().isAvailable(); }));
    EXPECT_EQ(*fixture.resolves, 1);
    session->start();
    ASSERT_TRUE(test::waitUntil([&] { return fixture.harness.sessions.size() == 1; }));

    auto other = cameraRecord(QStringLiteral("http://127.0.0.1:9/onvif/device_service"));
    session->update(other);
    auto renamed = camera;
    renamed.name = QStringLiteral("Back Door");
    session->update(renamed);
    settle();
    EXPECT_EQ(session->camera().name, QStringLiteral("Front Door"));
    EXPECT_EQ(fixture.harness.sessions.size(), 1u);

    auto moved = camera;
    moved.endpoint = QStringLiteral("http://127.0.0.1:8081/onvif/device_service");
    session->update(moved);
    EXPECT_EQ(session->camera().endpoint, moved.endpoint);
    ASSERT_TRUE(test::waitUntil([&] { return fixture.harness.sessions.size() == 2; }));
    ASSERT_TRUE(test::waitUntil([&] { return *fixture.resolves == 2 && session->ptz().isAvailable(); }));
    QCoro::waitFor(session->playback().stop(true, QStringLiteral("test finished")));
}

TEST(CameraPlaybackSessionModelTests, ManagedPolicyStopsRecordingAudioAndPTZButSwitchesNothingOn)
{
    SessionFixture fixture;
    auto session = fixture.make(cameraRecord());
    session->playback().setAudioPlaybackEnabled(true);
    session->ptz().setEnabled(true);
    ASSERT_TRUE(test::waitUntil([&] { return session->ptz().isAvailable(); }));
    fixture.capture->set({CameraCaptureController::RecordingKind::recording, std::chrono::steady_clock::now()});

    fixture.permitsEverything = false;
    session->applyManagedPolicy();
    ASSERT_EQ(fixture.capture->stopReasons.size(), 1u);
    EXPECT_EQ(fixture.capture->stopReasons[0], QStringLiteral("capture disabled"));
    EXPECT_FALSE(session->playback().audioPlaybackEnabled());
    EXPECT_FALSE(session->ptz().isEnabled());

    fixture.permitsEverything = true;
    session->applyManagedPolicy();
    EXPECT_FALSE(session->playback().audioPlaybackEnabled());
    EXPECT_FALSE(session->ptz().isEnabled());
    EXPECT_EQ(fixture.capture->stopReasons.size(), 1u);
}

TEST(CameraPlaybackSessionModelTests, VideoSizesReachTheOwnerEachTimeWhilePresent)
{
    SessionFixture fixture;
    auto session = fixture.make(cameraRecord());
    std::vector<QSizeF> reported;
    session->setVideoDimensionsChanged([&](QUuid id, QSizeF size) {
        EXPECT_EQ(id, session->camera().id);
        reported.push_back(size);
    });
    EXPECT_TRUE(reported.empty());
    session->start();
    ASSERT_TRUE(test::waitUntil([&] { return fixture.harness.sessions.size() == 1; }));
    LiveVideoFormat format;
    format.dimensions = LiveVideoDimensions{1280, 720};
    fixture.harness.sessions[0]->yield(LiveStreamEvent::Payload(format));
    ASSERT_TRUE(test::waitUntil([&] { return !reported.empty(); }));
    EXPECT_EQ(reported.back(), QSizeF(1280, 720));
    QCoro::waitFor(session->playback().stop(true, QStringLiteral("test finished")));
}

TEST(CameraPlaybackSessionModelTests, StopAllWithoutSessionsStillRefusesLaterStarts)
{
    SessionFixture fixture;
    QCoro::waitFor(CameraPlaybackSessionModel::stopAll());
    EXPECT_TRUE(CameraPlaybackSessionModel::isTerminating());
    auto late = fixture.make(cameraRecord());
    late->start();
    settle();
    EXPECT_FALSE(late->didStart());
    EXPECT_TRUE(fixture.harness.sessions.empty());
    // A second call only waits for the first.
    QCoro::waitFor(CameraPlaybackSessionModel::stopAll());
    CameraPlaybackSessionModel::resetTerminationForTesting();
}
