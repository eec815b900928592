#pragma once

#include "Support/HeldPort.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QUrl>

#include <deque>
#include <functional>
#include <optional>
#include <utility>

class QTcpServer;
class QTcpSocket;

namespace orlentis::test {

// One request as it reached the fake, byte for byte.
struct CapturedRequest {
    QByteArray method;
    QByteArray target; // path and query as sent
    QList<std::pair<QByteArray, QByteArray>> headers; // in order, names as sent
    QByteArray body;

    std::optional<QByteArray> header(QByteArrayView name) const;
    QList<QByteArray> headerNames() const;
};

// What the fake answers. `raw` replaces the whole answer when set; a drip sends the body one byte
// per interval after the head; a stall reads the request and never answers.
struct FakeAnswer {
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers = {};
    QByteArray body = QByteArrayLiteral("{}");
    std::optional<QByteArray> raw = {};
    int dripIntervalMs = 0;
    bool stall = false;
    // After the body the connection stays open and silent (a peer that stalls mid-stream); the
    // head then names no length.
    bool keepOpen = false;

    static FakeAnswer json(int status, QByteArray body) { return FakeAnswer{.status = status, .body = std::move(body)}; }
};

// A raw HTTP/1.1 service on 127.0.0.1 (TLS with the given configuration): it records every request
// and answers from a queue, then with the fallback (200 "{}"). Each connection serves one request
// and is closed after the answer.
class FakeServiceServer : public QObject {
public:
    explicit FakeServiceServer(std::optional<QSslConfiguration> tls = std::nullopt);
    ~FakeServiceServer() override;

    quint16 port() const;
    // "http://127.0.0.1:<port>" (https with TLS).
    QUrl baseURL() const;

    void enqueue(FakeAnswer answer) { m_answers.push_back(std::move(answer)); }
    void setFallback(FakeAnswer answer) { m_fallback = std::move(answer); }
    // Decides answers itself; the queue is then not used.
    void setHandler(std::function<FakeAnswer(const CapturedRequest&)> handler) { m_handler = std::move(handler); }

    const QList<CapturedRequest>& requests() const { return m_requests; }

    // A service that went down: new connections are refused and open ones are cut (or, when
    // asked, left to finish their answer), until start() listens again on the same port.
    void stop(bool cutOpenConnections = true);
    bool start();
    bool isListening() const;

    // Certificate for connections accepted from now on (a console that swapped its certificate).
    void setTlsConfiguration(const QSslConfiguration& configuration);
    // Takes over connections whose request asks for an upgrade ("Upgrade: websocket"), with the
    // request bytes still unread (for QWebSocketServer::handleConnection).
    void setUpgradeHandler(std::function<void(QTcpSocket*, const CapturedRequest&)> handler)
    {
        m_upgradeHandler = std::move(handler);
    }

private:
    void accept(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const CapturedRequest& request);

    const HeldPort m_held;
    QTcpServer* m_server = nullptr;
    quint16 m_port = 0;
    bool m_tls = false;
    std::deque<FakeAnswer> m_answers;
    FakeAnswer m_fallback;
    std::function<FakeAnswer(const CapturedRequest&)> m_handler;
    std::function<void(QTcpSocket*, const CapturedRequest&)> m_upgradeHandler;
    QList<CapturedRequest> m_requests;
};

// A self-signed certificate for 127.0.0.1 made with the openssl tool, and a server configuration
// with it; the certificate is also the only anchor a test client needs.
struct TestCertificate {
    QSslConfiguration serverConfiguration;
    QSslCertificate certificate;
    // Self-signed, for 127.0.0.1 unless `name` says another ("DNS:config.example.test").
    static std::optional<TestCertificate> make(const QString& folder, const QString& name = QStringLiteral("IP:127.0.0.1"));
};

} // namespace orlentis::test
