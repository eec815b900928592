#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslError>
#include <QString>

#include <functional>

class QNetworkRequest;

namespace orlentis {

// One client websocket, made by the websocket module (WebSocketModule) so that the programs need not
// link Qt WebSockets. A QObject with no meta-object of its own: its Qt parent owns it, QPointer and
// deleteLater work, and what its owner hears of it arrives through `handlers()`. It lives on the
// thread that made it and calls the handlers there; a handler may replace the handlers, and may
// delete the channel only later (deleteLater).
class WebSocketChannel : public QObject {
public:
    // The close codes the application sends or reads (RFC 6455, 7.4.1).
    static constexpr int kGoingAway = 1001;
    static constexpr int kMessageTooBig = 1009;

    struct Handlers {
        std::function<void()> connected;
        // The connection closed, either side.
        std::function<void()> disconnected;
        std::function<void(QAbstractSocket::SocketError)> failed;
        std::function<void()> pong;
        std::function<void(const QString&)> textMessage;
        std::function<void(const QByteArray&)> binaryMessage;
        // The TLS handshake's complaints: it fails unless ignoreSslErrors() takes them.
        std::function<void(const QList<QSslError>&)> sslErrors;
    };

    using QObject::QObject;

    Handlers& handlers() { return m_handlers; }

    virtual void open(const QNetworkRequest& request) = 0;
    virtual void ping() = 0;
    // Closes with `code` and no reason.
    virtual void close(int code) = 0;
    virtual void abort() = 0;
    virtual QAbstractSocket::SocketState state() const = 0;
    // The code the connection closed with, ours or the peer's.
    virtual int closeCode() const = 0;
    // The last failure in Qt's words; a refused upgrade names the HTTP status ("status code: 401").
    virtual QString errorString() const = 0;
    virtual QSslCertificate peerCertificate() const = 0;
    virtual void ignoreSslErrors(const QList<QSslError>& errors) = 0;

protected:
    Handlers m_handlers;
};

} // namespace orlentis
