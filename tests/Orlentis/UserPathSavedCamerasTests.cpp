// As a person would: a Rhombus camera and a UniFi Protect camera saved in one run of the
// application play from the library in the next, with no setup page opened in between.

#include "UserPathSupport.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/RhombusOrganizationCatalog.h"
#include "CameraPersistence/UniFiProtectSystemCatalog.h"
#include "CameraPlayback/LiveVideoDisplayView.h"
#include "CameraProtect/UniFiProtectCertificatePins.h"
#include "CameraRhombus/RhombusSessionRegistry.h"
#include "OrlentisLibrary/LibraryItemCard.h"
#include "OrlentisPlayback/CameraPlaybackSessionModel.h"
#include "OrlentisPlaybackWindows/CameraPlaybackWindow.h"

#include "CameraProtect/FakeProtectConsole.h"
#include "CameraRhombus/RhombusRawPeer.h"
#include "Support/FakeServiceServer.h"
#include "Support/TestCamera.h"

#include <QApplication>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

const QUuid kOrganizationID(QStringLiteral("{0b9f6c1e-52a4-4d3b-9a7e-1f2c3d4e5f60}"));
const QUuid kSystemID(QStringLiteral("{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}"));
const QUuid kGateID(QStringLiteral("{3c2b1a09-8f7e-4d6c-9b5a-4a3b2c1d0e0f}"));
const QUuid kPorchID(QStringLiteral("{11111111-2222-4333-8444-555555555555}"));

// A Rhombus camera's raw H.264 stream over plain HTTP, to any number of readers, paced at about
// 30 frames a second and looped.
class RawStreamServer {
public:
    RawStreamServer()
        : m_clip(rhombusClip(QStringLiteral("640x360"), 300))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->setProperty("request", socket->property("request").toByteArray() + socket->readAll());
                    if (m_readers.contains(socket) || !socket->property("request").toByteArray().contains("\r\n\r\n"))
                        return;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n");
                    m_readers.insert(socket, 0);
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    m_readers.remove(socket);
                    socket->deleteLater();
                });
            }
        });
        QObject::connect(&m_pace, &QTimer::timeout, &m_server, [this] {
            const qsizetype chunk = std::max<qsizetype>(m_clip.size() / 300, 1);
            for (auto it = m_readers.begin(); it != m_readers.end(); ++it) {
                if (it.value() >= m_clip.size())
                    it.value() = 0;
                it.key()->write(m_clip.mid(it.value(), chunk));
                it.value() += chunk;
            }
        });
        m_pace.start(33);
    }

    bool isValid() const { return !m_clip.isEmpty() && m_server.isListening(); }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/live/s3cr3t").arg(m_server.serverPort()); }

private:
    QByteArray m_clip;
    QTcpServer m_server;
    QTimer m_pace;
    QHash<QTcpSocket*, qsizetype> m_readers;
};

// The Rhombus API, pointed at by the shared registry's options: it lists camera "gate" and its stream.
void pointRhombusAt(const QString& baseURL, const QString& certificatePath)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(certificatePath));
    RhombusSessionRegistry::shared().setClientOptions({.apiBaseURL = QUrl(baseURL), .sslConfiguration = tls, .now = {}, .transport = {}});
}

// The library card a person clicks to play the camera.
LibraryLaunchCard* card(const QString& name)
{
    LibraryLaunchCard* found = nullptr;
    waitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            for (auto* candidate : top->findChildren<LibraryLaunchCard*>(QStringLiteral("camera-card"))) {
                if (candidate->isVisible() && candidate->accessibleName() == name)
                    found = candidate;
            }
        }
        return found != nullptr;
    }, 10000);
    return found;
}

// Whether the window paints a camera's picture: test pictures have many colours, a view that is
// empty or waiting has a few.
bool showsPicture(QMainWindow* window)
{
    auto* playback = qobject_cast<CameraPlaybackWindow*>(window);
    if (!playback || !playback->playbackView() || !playback->playbackView()->session().hasReceivedVideoFrame())
        return false;
    auto* display = playback->findChild<LiveVideoDisplayView*>();
    if (!display || !display->isVisible() || display->width() < 32 || display->height() < 32)
        return false;
    const QImage picture = display->grab().toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x)
            colours.insert(picture.pixel(picture.width() * (2 * x + 1) / 24, picture.height() * (2 * y + 1) / 24));
    }
    return colours.size() >= 6;
}

// The second run: nothing but the start-up has seen the saved cameras when the person plays them.
void playAfterRestart()
{
    pointRhombusAt(userPathValue(QStringLiteral("rhombusAPI")), userPathValue(QStringLiteral("rhombusCertificate")));
    UserPathApp app;
    for (const auto& [name, id] : {std::pair{QStringLiteral("Gate"), kGateID}, std::pair{QStringLiteral("Porch"), kPorchID}}) {
        LibraryLaunchCard* launch = card(name);
        ASSERT_TRUE(launch) << name.toStdString() << " is not in the library";
        QTest::mouseClick(launch, Qt::LeftButton, {}, QPoint(launch->width() / 2, launch->height() / 3));
        QMainWindow* window = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            window = app.scenes().playbackWindow(OrlentisScenes::PlaybackKind::camera, id);
            return window != nullptr;
        })) << name.toStdString() << " opened no window";
        window->resize(800, 500);
        EXPECT_TRUE(waitUntil([&] { return showsPicture(window); }, 40000)) << name.toStdString() << " shows no picture";
    }
    app.screenshot(QStringLiteral("saved-cameras-after-restart"));
}

} // namespace

TEST(UserPath, SavedRhombusAndProtectCamerasPlayFromTheLibraryAfterARestart)
{
    if (!userPathProcess())
        return;
    if (userPathPhase() == u"restart") {
        playAfterRestart();
        return;
    }

    // Rhombus: the API lists the camera with the link of its raw stream.
    RawStreamServer stream;
    ASSERT_TRUE(stream.isValid());
    const auto certificate = TestCertificate::make(temporaryHome());
    ASSERT_TRUE(certificate);
    FakeServiceServer api(certificate->serverConfiguration);
    const QByteArray link = stream.url().toUtf8();
    api.setHandler([link](const CapturedRequest& request) {
        if (request.header("x-auth-apikey") != QByteArray("rhombus-key"))
            return FakeAnswer::json(401, "{}");
        if (request.target == "/api/camera/getMinimalCameraStateList")
            return FakeAnswer::json(200, R"({"cameraStates":[{"uuid":"gate","name":"Gate","connectionStatus":"GREEN"}]})");
        if (request.target == "/api/camera/findAllRawHttpStreams")
            return FakeAnswer::json(200, R"({"rawHttpStreams":[{"deviceUuid":"gate","lanVideoUrl":")" + link + R"("}]})");
        return FakeAnswer::json(200, "{}");
    });
    QUrl apiBase = api.baseURL();
    apiBase.setPath(QStringLiteral("/api"));
    const QString certificatePath = temporaryHome() + QStringLiteral("/cert.pem");

    // Protect: the console, whose camera streams over RTSPS with the console's certificate.
    FakeProtectConsole console;
    ASSERT_TRUE(console.isValid());
    TestCamera rtsps({QStringLiteral("--audio"), QStringLiteral("none"), QStringLiteral("--tls-cert"),
                      temporaryHome() + QStringLiteral("/console-a/cert.pem"), QStringLiteral("--tls-key"),
                      temporaryHome() + QStringLiteral("/console-a/key.pem")});
    ASSERT_NE(rtsps.port(), 0);
    console.rtspsPort = rtsps.port();

    // The first run ends where setup ends: the organization, the console and both cameras saved,
    // the console's certificate remembered at its first connection.
    {
        pointRhombusAt(apiBase.toString(), certificatePath);
        UserPathApp app;
        OrlentisApp& shell = app.app();
        UniFiProtectCertificatePins::shared()->pin(QStringLiteral("127.0.0.1"), console.port(), console.certificate->certificate);
        const auto organization = RhombusOrganizationRecord::make(kOrganizationID, QStringLiteral("Office"), QStringLiteral("rhombus-key"),
                                                                  RhombusRegion::unitedStates, std::nullopt, {}, {});
        const auto system = UniFiProtectSystemRecord::make(kSystemID, QStringLiteral("Console"), QStringLiteral("127.0.0.1"), console.port(),
                                                           QStringLiteral("admin"), QStringLiteral("secret"), QStringLiteral("key-1"),
                                                           std::nullopt, {}, {});
        RhombusCameraReference rhombus;
        rhombus.organizationID = kOrganizationID;
        rhombus.cameraUUID = QStringLiteral("gate");
        rhombus.cameraName = QStringLiteral("Gate");
        CameraRecord gate;
        gate.id = kGateID;
        gate.name = QStringLiteral("Gate");
        gate.kind = CameraConnectionKind::rhombus;
        gate.rhombus = RhombusCameraReference::make(rhombus);
        gate.endpoint = gate.rhombus->endpointString();
        UniFiProtectCameraReference protect;
        protect.systemID = kSystemID;
        protect.cameraID = QStringLiteral("cam1");
        protect.cameraName = QStringLiteral("Porch");
        CameraRecord porch;
        porch.id = kPorchID;
        porch.name = QStringLiteral("Porch");
        porch.kind = CameraConnectionKind::uniFiProtect;
        porch.uniFiProtect = protect;
        porch.endpoint = protect.endpointString();
        for (auto written : {shell.rhombusCatalog().upsert(organization), shell.uniFiSystemCatalog().upsert(system),
                             shell.cameraCatalog().upsert(gate), shell.cameraCatalog().upsert(porch)}) {
            ASSERT_TRUE(waitUntil([&] { return written.isFinished(); }, 10000));
            ASSERT_TRUE(written.result()) << written.result().error().message().toStdString();
        }
        ASSERT_TRUE(app.quit());
    }

    EXPECT_TRUE(runUserPathPhase(QStringLiteral("restart"), {{QStringLiteral("rhombusAPI"), apiBase.toString()},
                                                            {QStringLiteral("rhombusCertificate"), certificatePath}}));
}
