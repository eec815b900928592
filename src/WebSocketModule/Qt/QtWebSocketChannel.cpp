#include "WebSocketModule/WebSocketChannel.h"
#include "WebSocketModule/WebSocketModule.h"

#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QWebSocket>

namespace orlentis {

namespace {

// The channel over Qt's client websocket. Each handler is copied before it is called: a handler may
// clear the handlers, which would otherwise destroy the function that runs.
class QtWebSocketChannel final : public WebSocketChannel {
public:
    QtWebSocketChannel(QObject* parent, qint64 maximumMessageBytes)
        : WebSocketChannel(parent), m_socket(QString(), QWebSocketProtocol::VersionLatest)
    {
        m_socket.setMaxAllowedIncomingFrameSize(quint64(maximumMessageBytes));
        m_socket.setMaxAllowedIncomingMessageSize(quint64(maximumMessageBytes));
        connect(&m_socket, &QWebSocket::connected, this, [this] { call(m_handlers.connected); });
        connect(&m_socket, &QWebSocket::disconnected, this, [this] { call(m_handlers.disconnected); });
        connect(&m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                [this](QAbstractSocket::SocketError error) { call(m_handlers.failed, error); });
        connect(&m_socket, &QWebSocket::pong, this, [this](quint64, const QByteArray&) { call(m_handlers.pong); });
        connect(&m_socket, &QWebSocket::textMessageReceived, this,
                [this](const QString& text) { call(m_handlers.textMessage, text); });
        connect(&m_socket, &QWebSocket::binaryMessageReceived, this,
                [this](const QByteArray& data) { call(m_handlers.binaryMessage, data); });
        connect(&m_socket, &QWebSocket::sslErrors, this,
                [this](const QList<QSslError>& errors) { call(m_handlers.sslErrors, errors); });
    }

    ~QtWebSocketChannel() override
    {
        // The socket's last signals (a disconnection as it goes) reach no one: the owner let go.
        m_socket.disconnect(this);
    }

    void open(const QNetworkRequest& request) override { m_socket.open(request); }
    void ping() override { m_socket.ping(); }
    void close(int code) override { m_socket.close(QWebSocketProtocol::CloseCode(code), QString()); }
    void abort() override { m_socket.abort(); }
    QAbstractSocket::SocketState state() const override { return m_socket.state(); }
    int closeCode() const override { return int(m_socket.closeCode()); }
    QString errorString() const override { return m_socket.errorString(); }
    QSslCertificate peerCertificate() const override { return m_socket.sslConfiguration().peerCertificate(); }
    void ignoreSslErrors(const QList<QSslError>& errors) override { m_socket.ignoreSslErrors(errors); }

private:
    template <typename Handler, typename... Arguments>
    static void call(const Handler& handler, const Arguments&... arguments)
    {
        if (const Handler copy = handler)
            copy(arguments...);
    }

    QWebSocket m_socket;
};

WebSocketChannel* makeQtWebSocketChannel(QObject* parent, qint64 maximumMessageBytes)
{
    return new QtWebSocketChannel(parent, maximumMessageBytes);
}

} // namespace

} // namespace orlentis

extern "C" __attribute__((visibility("default"))) const orlentis::WebSocketModule* orlentisWebSocketModule()
{
    static const orlentis::WebSocketModule module = [] {
        orlentis::WebSocketModule functions;
        functions.makeChannel = &orlentis::makeQtWebSocketChannel;
        return functions;
    }();
    return &module;
}
