#include "CameraProtect/UniFiProtectEventConnection.h"

#include "CameraProtect/UniFiProtectRealtimeParser.h"

#include "WebSocketModule/WebSocketModule.h"

#include <QRegularExpression>

namespace orlentis {

UniFiProtectEventConnection::UniFiProtectEventConnection(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options))
{
    m_pongDeadline.setSingleShot(true);
    m_keepAlive.setSingleShot(true);
    m_handshake.setSingleShot(true);
    m_silence.setSingleShot(true);
    connect(&m_pongDeadline, &QTimer::timeout, this, [this] {
        finish(QStringLiteral("The Protect console stopped answering."));
    });
    connect(&m_keepAlive, &QTimer::timeout, this, [this] {
        if (m_phase == Phase::listening)
            ping(m_events);
    });
    connect(&m_silence, &QTimer::timeout, this, [this] {
        finish(QStringLiteral("The Protect console sent no updates for %1 seconds.")
                   .arg(std::chrono::duration_cast<std::chrono::seconds>(m_options.updatesSilenceTimeout).count()));
    });
    connect(&m_handshake, &QTimer::timeout, this, [this] {
        finish(QStringLiteral("The Protect console did not open the event connection in time."));
    });
}

UniFiProtectEventConnection::~UniFiProtectEventConnection()
{
    // Going away without a word to listeners: the owner is gone.
    blockSignals(true);
    close();
}

WebSocketChannel* UniFiProtectEventConnection::makeSocket(Feed feed)
{
    WebSocketChannel* socket = WebSocketModule::makeSharedChannel(this, UniFiProtectEventParser::kMaximumMessageBytes);
    if (!socket)
        return nullptr;
    if (m_options.prepareSocket)
        m_options.prepareSocket(socket);
    auto& on = socket->handlers();
    on.connected = [this] { socketConnected(); };
    on.failed = [this, socket](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError)
            (socket == m_events ? m_eventsFailure : m_devicesFailure) = socket->errorString();
        socketFailed(socket);
    };
    // Qt may report the error after the disconnection: word the failure once both are in.
    on.disconnected = [this, socket] {
        QTimer::singleShot(0, this, [this, socket] { socketFailed(socket); });
    };
    on.pong = [this, socket] { pongArrived(socket); };
    on.textMessage = [this, feed](const QString& text) {
        if (!m_readsUpdates) {
            if (m_phase == Phase::listening)
                Q_EMIT messageReceived(feed, text.toUtf8());
        } else if (text == QStringLiteral("Not authorized")) {
            // The updates socket's only text: the session behind it ended.
            finish(QStringLiteral("The Protect console ended the session of the updates connection."));
        }
    };
    on.binaryMessage = [this, feed](const QByteArray& data) {
        if (m_phase != Phase::listening)
            return;
        if (!m_readsUpdates) {
            Q_EMIT messageReceived(feed, data);
            return;
        }
        m_silence.start(m_options.updatesSilenceTimeout);
        if (const auto event = UniFiProtectRealtimeParser::eventMessage(data))
            Q_EMIT messageReceived(Feed::events, *event);
        else if (const auto device = UniFiProtectRealtimeParser::deviceMessage(data))
            Q_EMIT messageReceived(Feed::devices, *device);
    };
    return socket;
}

bool UniFiProtectEventConnection::socketsMade()
{
    if (m_events && (m_readsUpdates || m_devices))
        return true;
    // Told from the event loop, as a failed handshake would be: callers wait for `opened` after open().
    QTimer::singleShot(0, this, [this] {
        finish(QStringLiteral("The Protect event connection failed: this computer cannot open websockets."));
    });
    return false;
}

void UniFiProtectEventConnection::open(const QNetworkRequest& events, const QNetworkRequest& devices)
{
    if (m_phase != Phase::idle)
        return;
    m_phase = Phase::opening;
    m_events = makeSocket(Feed::events);
    m_devices = makeSocket(Feed::devices);
    if (!socketsMade())
        return;
    m_handshake.start(m_options.handshakeTimeout);
    m_events->open(events);
    m_devices->open(devices);
}

void UniFiProtectEventConnection::openUpdates(const QNetworkRequest& updates)
{
    if (m_phase != Phase::idle)
        return;
    m_phase = Phase::opening;
    m_readsUpdates = true;
    m_events = makeSocket(Feed::events);
    if (!socketsMade())
        return;
    m_handshake.start(m_options.handshakeTimeout);
    m_events->open(updates);
}

void UniFiProtectEventConnection::socketConnected()
{
    if (m_phase != Phase::opening || ++m_connectedCount < (m_readsUpdates ? 1 : 2))
        return;
    m_handshake.stop();
    m_phase = Phase::pinging;
    ping(m_events);
}

void UniFiProtectEventConnection::ping(WebSocketChannel* socket)
{
    m_pinging = socket;
    m_pongDeadline.start(m_options.pongTimeout);
    socket->ping();
}

void UniFiProtectEventConnection::pongArrived(WebSocketChannel* socket)
{
    if (socket != m_pinging || m_ended)
        return;
    m_pongDeadline.stop();
    m_pinging = nullptr;
    if (socket == m_events && !m_readsUpdates) {
        ping(m_devices);
        return;
    }
    if (m_phase == Phase::pinging) {
        m_phase = Phase::open;
        Q_EMIT opened(QString());
    } else if (m_phase == Phase::listening) {
        m_keepAlive.start(m_options.keepAliveInterval);
    }
}

void UniFiProtectEventConnection::listen()
{
    if (m_phase != Phase::open)
        return;
    m_phase = Phase::listening;
    m_keepAlive.start(m_options.keepAliveInterval);
    if (m_readsUpdates)
        m_silence.start(m_options.updatesSilenceTimeout);
}

QString UniFiProtectEventConnection::failureText(WebSocketChannel* socket) const
{
    if (const QString trust = socket->property(kTrustFailureProperty).toString(); !trust.isEmpty())
        return trust;
    if (socket->closeCode() == WebSocketChannel::kMessageTooBig)
        return UniFiProtectEventParser::oversizedMessageText();
    const QString failure = socket == m_events ? m_eventsFailure : m_devicesFailure;
    if (failure.isEmpty())
        return QStringLiteral("The Protect console closed the event connection.");
    return QStringLiteral("The Protect event connection failed: %1").arg(failure.left(300));
}

void UniFiProtectEventConnection::socketFailed(WebSocketChannel* socket)
{
    if (m_ended)
        return;
    finish(failureText(socket));
}

std::optional<int> UniFiProtectEventConnection::refusedStatus(Feed feed) const
{
    // Qt tells a refused upgrade only in its error text ("...status code: 429 (Too Many Requests).").
    static const QRegularExpression pattern(QStringLiteral("status code: (\\d{3})"));
    const auto match = pattern.match(feed == Feed::events ? m_eventsFailure : m_devicesFailure);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt();
}

void UniFiProtectEventConnection::finish(const QString& error)
{
    if (m_ended)
        return;
    const Phase phase = closeSockets();
    if (phase == Phase::opening || phase == Phase::pinging)
        Q_EMIT opened(error);
    else
        Q_EMIT ended(error);
}

void UniFiProtectEventConnection::close()
{
    if (m_ended)
        return;
    const Phase phase = closeSockets();
    if (phase == Phase::opening || phase == Phase::pinging)
        Q_EMIT opened(QStringLiteral("The Protect event connection was closed while it opened."));
    else if (phase == Phase::listening)
        Q_EMIT ended(QString());
}

UniFiProtectEventConnection::Phase UniFiProtectEventConnection::closeSockets()
{
    const Phase phase = m_phase;
    m_ended = true;
    m_phase = Phase::ended;
    m_pongDeadline.stop();
    m_keepAlive.stop();
    m_handshake.stop();
    m_silence.stop();
    for (WebSocketChannel* socket : {m_events.data(), m_devices.data()}) {
        if (!socket)
            continue;
        if (socket->state() == QAbstractSocket::ConnectedState)
            socket->close(WebSocketChannel::kGoingAway);
        else
            socket->abort();
    }
    return phase;
}

} // namespace orlentis
