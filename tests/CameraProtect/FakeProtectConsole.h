#pragma once

#include "Support/FakeServiceServer.h"
#include "Support/TestEnvironment.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>
#include <memory>
#include <optional>

namespace orlentis::test {

// A Protect console of our own on 127.0.0.1 over TLS (openssl-made, self-signed): the local
// login with cookie and CSRF token, the bootstrap, the integration camera endpoints with their
// rtsps-stream documents, PTZ and the updates websocket. The integration event sockets take only
// the API key (a local account's session gets 401). `override` answers first when it returns an
// answer; `handshakeStatus` refuses the other websocket upgrades with that status.
class FakeProtectConsole {
public:
    static constexpr const char* kCookie = "TOKEN=session-1";

    FakeProtectConsole()
    {
        QDir().mkpath(temporaryHome() + QStringLiteral("/console-a"));
        QDir().mkpath(temporaryHome() + QStringLiteral("/console-b"));
        certificate = TestCertificate::make(temporaryHome() + QStringLiteral("/console-a"));
        otherCertificate = TestCertificate::make(temporaryHome() + QStringLiteral("/console-b"));
        server = std::make_unique<FakeServiceServer>(certificate->serverConfiguration);
        server->setHandler([this](const CapturedRequest& request) { return answer(request); });
        sockets = std::make_unique<QWebSocketServer>(QStringLiteral("fake"), QWebSocketServer::NonSecureMode);
        QObject::connect(sockets.get(), &QWebSocketServer::newConnection, sockets.get(), [this] {
            while (QWebSocket* socket = sockets->nextPendingConnection())
                connected.append(socket);
        });
        server->setUpgradeHandler([this](QTcpSocket* socket, const CapturedRequest& request) {
            // Like consoles that take only an API key there, the integration sockets refuse a session.
            const bool integration = request.target.startsWith("/proxy/protect/integration/v1/subscribe/");
            const int status = integration && !request.header("X-API-KEY") ? 401 : handshakeStatus;
            if (status != 101) {
                socket->write("HTTP/1.1 " + QByteArray::number(status) + " Refused\r\nContent-Length: 0\r\n\r\n");
                socket->disconnectFromHost();
                return;
            }
            sockets->handleConnection(socket);
        });
    }

    bool isValid() const { return certificate && otherCertificate; }
    int port() const { return server->port(); }
    void swapCertificate() { server->setTlsConfiguration(otherCertificate->serverConfiguration); }

    // An updates-socket packet: an action frame and a data frame, each deflated when asked.
    static QByteArray updatesPacket(const QJsonObject& action, const QJsonObject& data, bool deflate)
    {
        const auto frame = [deflate](char type, const QByteArray& json) {
            const QByteArray payload = deflate ? qCompress(json).mid(4) : json; // qCompress: 4 size bytes, then zlib
            const quint32 size = quint32(payload.size());
            QByteArray made;
            made.append(type).append(char(1)).append(char(deflate ? 1 : 0)).append(char(0));
            made.append(char(size >> 24)).append(char(size >> 16)).append(char(size >> 8)).append(char(size));
            return made + payload;
        };
        return frame(1, QJsonDocument(action).toJson(QJsonDocument::Compact)) + frame(2, QJsonDocument(data).toJson(QJsonDocument::Compact));
    }

    QList<CapturedRequest> requests(const QByteArray& method, const QByteArray& path) const
    {
        QList<CapturedRequest> matching;
        for (const auto& request : server->requests()) {
            if (request.method == method && request.target.split('?').value(0) == path)
                matching.append(request);
        }
        return matching;
    }
    qsizetype requestCount() const { return server->requests().size(); }

    static QJsonObject cameraDocument(const QString& id, const QString& name)
    {
        return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("state"), QStringLiteral("CONNECTED")},
                           {QStringLiteral("mac"), QStringLiteral("AABBCC") + id.toUpper()}, {QStringLiteral("type"), QStringLiteral("G4 PTZ")},
                           {QStringLiteral("featureFlags"), QJsonObject{{QStringLiteral("isPtz"), true}}}};
    }

    FakeAnswer answer(const CapturedRequest& request)
    {
        if (override) {
            if (auto answered = override(request))
                return *answered;
        }
        const QByteArray path = request.target.split('?').value(0);
        const auto json = [](int status, const QJsonValue& value) {
            return FakeAnswer::json(status, value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                                            : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
        };
        if (path == "/" && request.method == "GET") {
            FakeAnswer page = FakeAnswer::json(200, "<html></html>");
            page.headers.append(std::pair<QByteArray, QByteArray>("X-CSRF-Token", "csrf-1"));
            return page;
        }
        if (path == "/api/auth/login") {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            if (body.value(QStringLiteral("username")) != QStringLiteral("admin")
                || body.value(QStringLiteral("password")) != QStringLiteral("secret"))
                return FakeAnswer::json(401, "{}");
            FakeAnswer ok = FakeAnswer::json(200, "{}");
            ok.headers.append(std::pair<QByteArray, QByteArray>("Set-Cookie", QByteArray(kCookie) + "; Path=/; HttpOnly; Secure"));
            ok.headers.append(std::pair<QByteArray, QByteArray>("X-Updated-CSRF-Token", "csrf-2"));
            return ok;
        }
        const bool apiKey = request.header("X-API-KEY") == QByteArray("key-1");
        const bool session = request.header("Cookie") == QByteArray(kCookie) && request.header("X-CSRF-Token") == QByteArray("csrf-2");
        if (path == "/proxy/protect/api/bootstrap") {
            if (!session)
                return FakeAnswer::json(401, "{}");
            QJsonArray list;
            for (const auto& camera : cameras) {
                QJsonObject withChannels = camera;
                QJsonArray channels;
                const auto channel = [&](int id, const QString& name, const QString& alias) {
                    QJsonObject made{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("isRtspEnabled"), !starting}};
                    if (!starting)
                        made.insert(QStringLiteral("rtspAlias"), alias);
                    channels.append(made);
                };
                channel(0, QStringLiteral("High"), streamAlias);
                if (!lowStreamAlias.isEmpty())
                    channel(2, QStringLiteral("Low"), lowStreamAlias);
                withChannels.insert(QStringLiteral("channels"), channels);
                list.append(withChannels);
            }
            return json(200, QJsonObject{{QStringLiteral("lastUpdateId"), QStringLiteral("u-%1").arg(++bootstrapCount)},
                                         {QStringLiteral("nvr"), QJsonObject{{QStringLiteral("id"), QStringLiteral("nvr-1")},
                                                                             {QStringLiteral("hardwareId"), QStringLiteral("HW1")},
                                                                             {QStringLiteral("ports"),
                                                                              QJsonObject{{QStringLiteral("rtsps"), rtspsPort}}}}},
                                         {QStringLiteral("cameras"), list}});
        }
        const QByteArray camerasPath = "/proxy/protect/integration/v1/cameras";
        if (path.startsWith(camerasPath)) {
            if (!apiKey)
                return FakeAnswer::json(401, "{}");
            const QList<QByteArray> parts = path.mid(camerasPath.size()).split('/');
            if (path == camerasPath) {
                QJsonArray list;
                for (const auto& camera : cameras)
                    list.append(camera);
                return json(200, list);
            }
            const QString id = QString::fromUtf8(QByteArray::fromPercentEncoding(parts.value(1)));
            const auto camera = std::find_if(cameras.begin(), cameras.end(),
                                             [&](const auto& c) { return c.value(QStringLiteral("id")).toString() == id; });
            if (camera == cameras.end())
                return FakeAnswer::json(404, "{}");
            if (parts.size() == 2)
                return json(200, *camera);
            if (parts.value(2) == "rtsps-stream") {
                const auto address = [&](const QString& alias) {
                    if (starting || alias.isEmpty())
                        return QJsonValue();
                    return QJsonValue(QStringLiteral("rtsps://%1:%2/%3?enableSrtp").arg(streamHost).arg(rtspsPort).arg(alias));
                };
                return json(200, QJsonObject{{QStringLiteral("high"), address(streamAlias)}, {QStringLiteral("low"), address(lowStreamAlias)}});
            }
        }
        if (path.startsWith("/proxy/protect/api/cameras/")) {
            if (!session)
                return FakeAnswer::json(401, "{}");
            if (path.endsWith("/ptz/preset") && request.method == "GET")
                return FakeAnswer::json(200, R"([{"id":"a","slot":0,"name":"Door"},{"slot":3,"name":"  "}])");
            return json(200, QJsonObject{{QStringLiteral("featureFlags"), QJsonObject{{QStringLiteral("isPtz"), true}}}});
        }
        return FakeAnswer::json(404, "{}");
    }

    std::optional<TestCertificate> certificate;
    std::optional<TestCertificate> otherCertificate;
    std::unique_ptr<FakeServiceServer> server;
    std::unique_ptr<QWebSocketServer> sockets;
    QList<QWebSocket*> connected;
    QList<QJsonObject> cameras{cameraDocument(QStringLiteral("cam1"), QStringLiteral("Porch")),
                               cameraDocument(QStringLiteral("cam2"), QStringLiteral("Garage"))};
    int rtspsPort = 7441;
    QString streamAlias = QStringLiteral("stream"); // the path of every camera's stream
    QString lowStreamAlias; // the path of every camera's Low stream; none when empty
    // A console still starting lists its cameras before their streams: none is RTSP-enabled yet.
    bool starting = false;
    QString streamHost = QStringLiteral("127.0.0.1"); // the host the stream documents name
    int handshakeStatus = 101;
    int bootstrapCount = 0; // each bootstrap names the next lastUpdateId: u-1, u-2, ...
    std::function<std::optional<FakeAnswer>(const CapturedRequest&)> override;
};

} // namespace orlentis::test
