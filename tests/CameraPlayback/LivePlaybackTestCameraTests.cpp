#include "CameraPlayback/LivePlaybackViewModel.h"
#include "CameraPlayback/LiveVideoSurface.h"
#include "CameraONVIF/OnvifClient.h"
#include "CameraPlayback/OnvifStreamRegistry.h"
#include "CameraRTSP/RtspServerTrust.h"
#include "Support/FakeOnvifDevice.h"
#include "Support/HeldPort.h"

#include "LivePlaybackTestDoubles.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStringList>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

// The local GStreamer test camera on 127.0.0.1; a port of 0 lets it choose a free one.
class Camera {
public:
    Camera(std::uint16_t port, const QStringList& arguments = {})
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Debian's interpreter: another python3 on the PATH may lack the GStreamer bindings.
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        QStringList{QStringLiteral(ORLENTIS_SOURCE_DIR "/tests/Support/rtsp_test_camera.py"),
                                    QStringLiteral("--port"), QString::number(port)}
                            + arguments);
        test::waitUntil([this] {
            m_output += m_process.readAllStandardOutput();
            for (const QByteArray& line : m_output.split('\n')) {
                if (line.startsWith("ready "))
                    m_port = std::uint16_t(line.mid(6).trimmed().toUInt());
            }
            return m_port != 0 || m_process.state() == QProcess::NotRunning;
        }, 20000);
    }
    ~Camera() { kill(); }

    void kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished();
    }
    std::uint16_t port() const { return m_port; }

private:
    QProcess m_process;
    QByteArray m_output;
    std::uint16_t m_port = 0;
};

std::unique_ptr<LivePlaybackViewModel> playbackOf(test::PlaybackHarness& harness, std::uint16_t port,
                                                  const QString& password = QString(),
                                                  const QString& scheme = QStringLiteral("rtsp"),
                                                  CameraTransportMode transport = CameraTransportMode::tcp)
{
    auto dependencies = harness.dependencies();
    dependencies.makeSession = [](CameraRecord camera, QList<UniFiProtectSystemRecord> systems) {
        return LiveSessionFactory::makeSession(std::move(camera), std::move(systems));
    };
    dependencies.clock = nimbra::MonotonicClock::system();
    dependencies.schedule = {};
    dependencies.scheduleHealth = {};
    dependencies.jitter = {};
    CameraRecord camera;
    camera.id = QUuid::createUuid();
    camera.name = QStringLiteral("Test camera");
    camera.kind = CameraConnectionKind::rtsp;
    camera.endpoint = QStringLiteral("%1://127.0.0.1:%2/stream").arg(scheme).arg(port);
    camera.username = password.isEmpty() ? QString() : QStringLiteral("admin");
    camera.password = password;
    camera.transport = transport;
    return std::make_unique<LivePlaybackViewModel>(camera, 16.0 / 9.0, dependencies);
}

bool isStreamingVideo(const LivePlaybackViewModel& viewModel)
{
    return viewModel.status().kind == LiveStreamStatus::Kind::streaming && viewModel.hasReceivedVideoFrame();
}

} // namespace

TEST(LivePlaybackTestCameraTests, RecoversWhenTheCameraComesBackOnItsAddress)
{
    // The port is held from before the first camera to after the second: no other test of a
    // parallel run can take it while the camera is away.
    const test::HeldPort held;
    ASSERT_TRUE(held.isHeld());
    const auto port = held.port();
    auto camera = std::make_unique<Camera>(port, QStringList{QStringLiteral("--audio"), QStringLiteral("none")});
    ASSERT_EQ(camera->port(), port);
    test::PlaybackHarness harness;
    auto viewModel = playbackOf(harness, port);
    viewModel->start();
    EXPECT_EQ(viewModel->status().kind, LiveStreamStatus::Kind::connecting);
    ASSERT_TRUE(test::waitUntil([&] { return isStreamingVideo(*viewModel); }, 20000));

    camera->kill();
    ASSERT_TRUE(test::waitUntil([&] { return viewModel->currentIssue() && viewModel->currentIssue()->isRecovering; }, 30000));
    EXPECT_EQ(viewModel->currentIssue()->kind, LivePlaybackIssueKind::network);
    EXPECT_FALSE(viewModel->currentIssue()->message.isEmpty());
    EXPECT_FALSE(viewModel->errorMessage().has_value());

    camera = std::make_unique<Camera>(port, QStringList{QStringLiteral("--audio"), QStringLiteral("none")});
    ASSERT_EQ(camera->port(), port);
    ASSERT_TRUE(test::waitUntil([&] { return isStreamingVideo(*viewModel); }, 60000));
    // The first picture of the new session resolves the connection issue.
    EXPECT_FALSE(viewModel->currentIssue().has_value());
    EXPECT_EQ(viewModel->recoveryAttempt(), 0);
    QCoro::waitFor(viewModel->stop(false, QStringLiteral("test finished")));
}

TEST(LivePlaybackTestCameraTests, AStreamLosingATenthOfItsUdpPacketsSaysSoAndMovesToTcp)
{
    Camera camera(0, {QStringLiteral("--audio"), QStringLiteral("none"), QStringLiteral("--udp-loss"), QStringLiteral("10")});
    ASSERT_NE(camera.port(), 0);
    test::PlaybackHarness harness;
    auto viewModel = playbackOf(harness, camera.port(), QString(), QStringLiteral("rtsp"), CameraTransportMode::udp);
    // What the tile says about its picture, in order.
    QStringList said;
    QObject::connect(viewModel.get(), &LivePlaybackViewModel::currentIssueChanged, viewModel.get(), [&] {
        if (const auto& issue = viewModel->currentIssue())
            said.append(issue->message);
    });
    viewModel->start();
    ASSERT_TRUE(test::waitUntil([&] { return viewModel->playbackTransport() == CameraTransportMode::tcp; }, 90000));
    EXPECT_TRUE(said.contains(LivePlaybackViewModel::kMovingToTcpMessage.toString())) << said.join(u"; ").toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return isStreamingVideo(*viewModel) && !viewModel->currentIssue(); }, 30000));
    EXPECT_EQ(viewModel->playbackTransport(), CameraTransportMode::tcp);
    QCoro::waitFor(viewModel->stop(false, QStringLiteral("test finished")));
}

TEST(LivePlaybackTestCameraTests, TheStreamsSequenceHeaderGivesTheVideoSizeAndAspect)
{
    Camera camera(0, {QStringLiteral("--audio"), QStringLiteral("none"), QStringLiteral("--width"), QStringLiteral("320"),
                      QStringLiteral("--height"), QStringLiteral("240")});
    ASSERT_NE(camera.port(), 0);
    test::PlaybackHarness harness;
    auto viewModel = playbackOf(harness, camera.port());
    viewModel->start();
    ASSERT_TRUE(test::waitUntil([&] { return isStreamingVideo(*viewModel); }, 20000));
    EXPECT_EQ(viewModel->videoDimensions(), std::optional<QSizeF>(QSizeF(320, 240)));
    EXPECT_DOUBLE_EQ(viewModel->videoAspectRatio(), 4.0 / 3.0);
    QCoro::waitFor(viewModel->stop(false, QStringLiteral("test finished")));
}

TEST(LivePlaybackTestCameraTests, WrongPasswordIsFatalWithoutRetries)
{
    Camera camera(0, {QStringLiteral("--auth"), QStringLiteral("digest"), QStringLiteral("--audio"), QStringLiteral("none")});
    ASSERT_NE(camera.port(), 0);
    test::PlaybackHarness harness;
    auto viewModel = playbackOf(harness, camera.port(), QStringLiteral("wrong"));
    viewModel->start();
    ASSERT_TRUE(test::waitUntil([&] { return viewModel->errorMessage().has_value() || viewModel->isRecoveryPending(); }, 20000));
    ASSERT_TRUE(viewModel->errorMessage().has_value());
    EXPECT_TRUE(viewModel->errorMessage()->startsWith(QStringLiteral("The camera refused this user name or password.")));
    EXPECT_EQ(viewModel->status().kind, LiveStreamStatus::Kind::failed);
    EXPECT_FALSE(viewModel->isRecoveryPending());
}

// A camera added by its rtsps:// address with a self-signed certificate: the system's CAs refuse
// it, and every retry would meet the same certificate.
TEST(LivePlaybackTestCameraTests, AnRtspsCameraWhoseCertificateTheSystemRefusesFailsOnceWithoutRetries)
{
    const QString base = test::temporaryHome() + QStringLiteral("/self-signed-rtsps");
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-keyout"), base + QStringLiteral(".key"), QStringLiteral("-out"),
                   base + QStringLiteral(".pem"), QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    ASSERT_TRUE(openssl.waitForFinished(30000) && openssl.exitCode() == 0);
    const auto certificates = QSslCertificate::fromPath(base + QStringLiteral(".pem"));
    ASSERT_EQ(certificates.size(), 1);
    QFile keyFile(base + QStringLiteral(".key"));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificates.first());
    tls.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    QSslServer server;
    server.setSslConfiguration(tls);
    int handshakes = 0;
    QObject::connect(&server, &QSslServer::startedEncryptionHandshake, &server, [&] { ++handshakes; });
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));

    test::PlaybackHarness harness;
    auto viewModel = playbackOf(harness, server.serverPort(), QString(), QStringLiteral("rtsps"));
    viewModel->start();
    ASSERT_TRUE(test::waitUntil([&] { return viewModel->errorMessage().has_value() || viewModel->isRecoveryPending(); }, 20000));
    EXPECT_EQ(viewModel->errorMessage(), RtspServerTrust::refusedSentence(QStringLiteral("127.0.0.1")));
    EXPECT_EQ(viewModel->status(), LiveStreamStatus::failed(RtspServerTrust::refusedSentence(QStringLiteral("127.0.0.1"))));
    EXPECT_FALSE(viewModel->isRecoveryPending());
    EXPECT_FALSE(viewModel->currentIssue().has_value());
    // Longer than the first back-off step: nobody comes back.
    test::waitUntil([] { return false; }, 2500);
    EXPECT_EQ(handshakes, 1);
    EXPECT_FALSE(viewModel->isRecoveryPending());
    QCoro::waitFor(viewModel->stop(false, QStringLiteral("test finished")));
}

TEST(LivePlaybackTestCameraTests, DisplayViewPaintsTheCamerasPicture)
{
    Camera camera(0, {QStringLiteral("--audio"), QStringLiteral("none")});
    ASSERT_NE(camera.port(), 0);
    test::PlaybackHarness harness;
    auto viewModel = playbackOf(harness, camera.port());
    LiveVideoSurface surface(*viewModel, CameraOrientation::identity(), true);
    surface.resize(320, 180);
    surface.show();
    viewModel->start();
    ASSERT_TRUE(test::waitUntil([&] { return isStreamingVideo(*viewModel); }, 20000));

    // The test pattern has bright colour bars: some pixel of the painted view is far from black.
    const auto paintsPicture = [&] {
        const QImage image = surface.grab().toImage();
        for (int y = 0; y < image.height(); y += 8)
            for (int x = 0; x < image.width(); x += 8)
                if (qGray(image.pixel(x, y)) > 100)
                    return true;
        return false;
    };
    EXPECT_TRUE(test::waitUntil(paintsPicture, 20000));
    QCoro::waitFor(viewModel->stop(false, QStringLiteral("test finished")));
}

TEST(LivePlaybackTestCameraTests, AnOnvifCameraPlaysThroughItsDevicesStreamAddress)
{
    Camera camera(0, {QStringLiteral("--audio"), QStringLiteral("none")});
    ASSERT_NE(camera.port(), 0);
    // The device advertises its services and stream on another address of its own (as behind NAT).
    test::FakeOnvifDevice device({QStringLiteral("--xaddr-host"), QStringLiteral("127.0.0.2"), QStringLiteral("--stream-uri"),
                                  QStringLiteral("rtsp://127.0.0.2:%1/stream").arg(camera.port())});
    ASSERT_TRUE(device.isReady());
    OnvifStreamRegistry registry(nullptr, OnvifStreamRegistry::kKeyFrameRequestInterval,
                                 [](const QUrl& endpoint, const QString& username, const QString& password) {
                                     OnvifClient::Options options;
                                     options.certificatePins = std::make_shared<OnvifCertificatePins>(nullptr);
                                     return std::make_shared<OnvifClient>(endpoint, username, password, options);
                                 });
    test::PlaybackHarness harness;
    auto dependencies = harness.dependencies();
    auto factoryDependencies = LiveSessionFactory::standardDependencies();
    factoryDependencies.onvifStreams = &registry;
    // The factory outlives every session it is still making.
    auto factory = std::make_shared<LiveSessionFactory>(factoryDependencies);
    dependencies.makeSession = [factory](CameraRecord record, QList<UniFiProtectSystemRecord> systems) {
        return factory->make(std::move(record), std::move(systems));
    };
    dependencies.onvifStreams = &registry;
    dependencies.clock = nimbra::MonotonicClock::system();
    dependencies.schedule = {};
    dependencies.scheduleHealth = {};
    dependencies.jitter = {};
    CameraRecord record;
    record.id = QUuid::createUuid();
    record.name = QStringLiteral("ONVIF camera");
    record.kind = CameraConnectionKind::onvif;
    record.endpoint = device.url().toString();
    record.username = QStringLiteral("admin");
    record.password = QStringLiteral("secret");
    auto viewModel = std::make_unique<LivePlaybackViewModel>(record, 16.0 / 9.0, dependencies);
    viewModel->start();
    ASSERT_TRUE(test::waitUntil([&] { return isStreamingVideo(*viewModel) || viewModel->errorMessage(); }, 30000));
    EXPECT_FALSE(viewModel->errorMessage().has_value()) << viewModel->errorMessage().value_or(QString()).toStdString();
    EXPECT_TRUE(isStreamingVideo(*viewModel));
    EXPECT_EQ(device.count(QStringLiteral("GetStreamUri")), 1);
    QCoro::waitFor(viewModel->stop(false, QStringLiteral("test finished")));
}
