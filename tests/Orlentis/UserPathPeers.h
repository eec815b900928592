#pragma once

// Peers and checks the user-path tests share: a Rhombus camera's raw stream, the Rhombus API the
// shared registry is pointed at, a camera's library card, and whether a playback window paints a
// camera's picture.

#include "CameraPlayback/LiveVideoDisplayView.h"
#include "CameraRhombus/RhombusSessionRegistry.h"
#include "OrlentisLibrary/LibraryItemCard.h"
#include "OrlentisPlayback/CameraPlaybackSessionModel.h"
#include "OrlentisPlaybackWindows/CameraPlaybackWindow.h"

#include "CameraRhombus/RhombusRawPeer.h"
#include "Support/FakeServiceServer.h"
#include "Support/TestEnvironment.h"

#include <QApplication>
#include <QHash>
#include <QMainWindow>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

namespace orlentis::test {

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

// The Rhombus API of one organization with key "rhombus-key": it lists camera "gate" ("Gate") with
// the link of its raw stream, served by `stream`.
class RhombusAPIPeer {
public:
    RhombusAPIPeer()
        : m_certificate(TestCertificate::make(temporaryHome()))
    {
        if (!m_certificate || !m_stream.isValid())
            return;
        m_server = std::make_unique<FakeServiceServer>(m_certificate->serverConfiguration);
        m_server->setHandler([link = m_stream.url().toUtf8()](const CapturedRequest& request) {
            if (request.header("x-auth-apikey") != QByteArray("rhombus-key"))
                return FakeAnswer::json(401, "{}");
            if (request.target == "/api/camera/getMinimalCameraStateList")
                return FakeAnswer::json(200, R"({"cameraStates":[{"uuid":"gate","name":"Gate","connectionStatus":"GREEN"}]})");
            if (request.target == "/api/camera/findAllRawHttpStreams")
                return FakeAnswer::json(200, R"({"rawHttpStreams":[{"deviceUuid":"gate","lanVideoUrl":")" + link + R"("}]})");
            return FakeAnswer::json(200, "{}");
        });
    }

    bool isValid() const { return m_server != nullptr; }
    QString baseURL() const
    {
        QUrl base = m_server->baseURL();
        base.setPath(QStringLiteral("/api"));
        return base.toString();
    }
    // The PEM file of the API's certificate, for the clients' trust anchors.
    static QString certificatePath() { return temporaryHome() + QStringLiteral("/cert.pem"); }

private:
    RawStreamServer m_stream;
    std::optional<TestCertificate> m_certificate;
    std::unique_ptr<FakeServiceServer> m_server;
};

// The Rhombus API at `baseURL`, whose certificate is the PEM file at `certificatePath`, for the
// shared registry's clients.
inline void pointRhombusAt(const QString& baseURL, const QString& certificatePath)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(certificatePath));
    RhombusSessionRegistry::shared().setClientOptions({.apiBaseURL = QUrl(baseURL), .sslConfiguration = tls, .now = {}, .transport = {}});
}

// The library card a person clicks to play the camera named `name`, once it is shown.
inline LibraryLaunchCard* cameraCard(const QString& name)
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
inline bool showsPicture(QMainWindow* window)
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

} // namespace orlentis::test
