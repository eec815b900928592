#include "CameraPlayback/LiveSessionFactory.h"
#include "CameraRhombus/RhombusRawVideoSession.h"
#include "CameraRhombus/RhombusSessionRegistry.h"

#include "CameraRhombus/RhombusRawPeer.h"
#include "Support/FakeServiceServer.h"
#include "Support/LogCapture.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orlentis;
using orlentis::test::CapturedRequest;
using orlentis::test::FakeAnswer;
using orlentis::test::FakeServiceServer;
using orlentis::test::TestCertificate;

// A Rhombus camera record goes through the registry (the fake API lists the camera and its raw
// stream) to a raw session on ffmpeg's HTTPS stream, and plays.
TEST(RhombusPlayback, ARhombusRecordResolvesThroughTheRegistryAndPlays)
{
    QTemporaryDir folder;
    const auto certificate = TestCertificate::make(folder.path());
    ASSERT_TRUE(certificate.has_value());
    orlentis::test::LogCapture log;
    orlentis::test::FfmpegRawStreamPeer peer(folder.path(), true);
    ASSERT_TRUE(peer.isListening());

    FakeServiceServer api(certificate->serverConfiguration);
    const QByteArray streamURL = peer.url().toEncoded();
    api.setHandler([streamURL](const CapturedRequest& request) {
        if (request.target == "/api/camera/getMinimalCameraStateList")
            return FakeAnswer::json(200, R"({"cameraStates":[{"uuid":"cam-1","name":"Gate","connectionStatus":"GREEN"}]})");
        if (request.target == "/api/camera/findAllRawHttpStreams")
            return FakeAnswer::json(200, R"({"rawHttpStreams":[{"deviceUuid":"cam-1","lanVideoUrl":")" + streamURL + R"("}]})");
        return FakeAnswer::json(200, "{}");
    });

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates({certificate->certificate});
    QUrl base = api.baseURL();
    base.setPath(QStringLiteral("/api"));
    RhombusSessionRegistry registry(RhombusClient::Options{.apiBaseURL = base, .sslConfiguration = tls, .now = {}, .transport = {}});
    const auto organization = RhombusOrganizationRecord::make(QUuid::createUuid(), QStringLiteral("Acme"), QStringLiteral("key-1"),
                                                              RhombusRegion::unitedStates, std::nullopt, {}, {});
    registry.configure({organization});

    LiveSessionFactory::Dependencies dependencies;
    dependencies.rhombus = &registry;
    dependencies.makeRhombusSession = [tls](const QUrl& url) -> std::shared_ptr<LiveStreamSession> {
        RhombusRawVideoSession::Options options;
        options.sslConfiguration = tls;
        return std::make_shared<RhombusRawVideoSession>(url, options);
    };
    const LiveSessionFactory factory(std::move(dependencies));

    CameraRecord camera;
    camera.id = QUuid::createUuid();
    camera.name = QStringLiteral("Gate");
    camera.kind = CameraConnectionKind::rhombus;
    RhombusCameraReference reference;
    reference.organizationID = organization.id;
    reference.cameraUUID = QStringLiteral("cam-1");
    reference.cameraName = QStringLiteral("Gate");
    camera.rhombus = reference;

    const auto made = QCoro::waitFor(factory.make(camera, {}));
    ASSERT_TRUE(made.has_value()) << made.error().text().toStdString();
    auto sink = std::make_shared<orlentis::test::CollectingVideoSink>();
    made->session->setVideoSink(sink);
    const auto run = orlentis::test::runSession(*made->session, [&](const orlentis::test::SessionRun&) {
        return sink->frames().size() >= 3;
    });
    ASSERT_FALSE(run.guardFired);

    const std::vector<LiveStreamStatus> expected{LiveStreamStatus::connecting(), LiveStreamStatus::streaming(),
                                                 LiveStreamStatus::stopped()};
    EXPECT_EQ(run.statuses(), expected);
    ASSERT_EQ(run.formats().size(), 1u);
    EXPECT_EQ(run.formats().front().dimensions, (LiveVideoDimensions{640, 360}));
    const auto frames = sink->frames();
    ASSERT_GE(frames.size(), 3u);
    EXPECT_TRUE(frames[0].isKeyFrame);
    EXPECT_EQ(frames[0].presentationTime.value, 0);
    EXPECT_EQ(frames[1].presentationTime.value, 3000);
    EXPECT_EQ(frames[2].presentationTime.value, 6000);

    EXPECT_FALSE(log.containing(QStringLiteral("Creating Rhombus raw live session camera=")).isEmpty());
    EXPECT_TRUE(log.containing(QStringLiteral("s3cr3t")).isEmpty()) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(log.containing(QStringLiteral("key-1")).isEmpty());
}
