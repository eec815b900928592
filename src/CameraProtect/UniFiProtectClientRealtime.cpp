// UniFiProtectClient's realtime updates socket and the list reloads its configuration packets cause.
#include "CameraProtect/UniFiProtectClient.h"

#include "CameraProtect/UniFiProtectCameraLookup.h"
#include "CameraProtect/UniFiProtectClientInternal.h"
#include "CameraProtect/UniFiProtectRealtimeParser.h"
#include "CameraSupport/AppLog.h"
#include "Models/LocalizedFormatting.h"
#include "WebSocketModule/WebSocketChannel.h"
#include "WebSocketModule/WebSocketModule.h"

#include <QCoro/QCoroTimer>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>

namespace orlentis {

void UniFiProtectClient::updateRealtime()
{
    const bool wanted = m_listObservers > 0 && !m_system.usesAPIKey() && m_bootstrapDate && m_cachedBootstrap
                        && m_cachedBootstrap->lastUpdateId && !m_authenticationFailure;
    if (wanted && !m_websocket)
        startRealtimeUpdates();
    else if (!wanted && m_websocket && m_listObservers == 0)
        stopRealtimeUpdates(QStringLiteral("no observers"));
}

void UniFiProtectClient::startRealtimeUpdates()
{
    auto made = updatesSocketRequest(*m_cachedBootstrap->lastUpdateId);
    if (!made)
        return;
    const QNetworkRequest request = *made;
    const QUrl address = request.url();
    WebSocketChannel* socket = WebSocketModule::makeSharedChannel(this, kMaximumWebSocketBytes);
    if (!socket)
        return;
    m_websocket = socket;
    const int generation = m_generation;
    secureWebSocket(socket, QStringLiteral("realtime updates"));
    auto* handshake = new QTimer(socket);
    handshake->setSingleShot(true);
    connect(handshake, &QTimer::timeout, socket, [socket] { socket->abort(); });
    handshake->start(kHandshakeTimeout);
    // A console that stops talking (a half-open connection after a reboot or a network change)
    // sends nothing for minutes: that silence counts as a drop.
    auto* silence = new QTimer(socket);
    silence->setSingleShot(true);
    connect(silence, &QTimer::timeout, this, [this, socket] {
        if (socket != m_websocket)
            return;
        m_logger.warning(QStringLiteral("UniFi Protect realtime updates silent system=") + systemText(m_system));
        m_websocket = nullptr;
        socket->handlers() = {};
        socket->abort();
        socket->deleteLater();
        Q_EMIT realtimeStateChanged();
        realtimeDropped();
    });
    auto& on = socket->handlers();
    on.connected = [this, handshake, silence] {
        handshake->stop();
        silence->start(m_options.realtimeSilenceTimeout);
    };
    on.binaryMessage = [this, socket, silence](const QByteArray& message) {
        if (socket != m_websocket)
            return;
        m_realtimeFailures = 0;
        silence->start(m_options.realtimeSilenceTimeout);
        handleRealtimeMessage(message);
    };
    on.textMessage = [this, socket](const QString& text) {
        if (socket != m_websocket || text != QStringLiteral("Not authorized"))
            return;
        m_logger.warning(QStringLiteral("UniFi Protect realtime updates not authorized system=") + systemText(m_system));
        m_loginDate.reset();
        stopRealtimeUpdates(QStringLiteral("not authorized"));
        realtimeDropped(); // the reconnect signs in again
    };
    on.disconnected = [this, socket, generation] {
        if (socket != m_websocket || generation != m_generation)
            return;
        const QString reason = socket->errorString();
        m_logger.warning(QStringLiteral("UniFi Protect realtime updates ended system=") + systemText(m_system)
                         + QStringLiteral(": ") + reason);
        // Qt reports a refused upgrade only in its error text ("...status code: 401 (...)").
        static const QRegularExpression statusPattern(QStringLiteral("status code: (\\d{3})"));
        const auto match = statusPattern.match(reason);
        const int status = match.hasMatch() ? match.captured(1).toInt() : 0;
        if (status == 401 || status == 403) {
            // The sign-in itself was accepted: this is not a refusal of the credentials, so the
            // socket is asked for again slowly (a 401 after a fresh sign-in, for the session).
            if (status == 401)
                m_loginDate.reset();
            const QString text = m_system.displayEndpoint()
                                 + QStringLiteral(" refused the camera updates connection (HTTP %1). Orlentis tries again in a "
                                                  "minute.")
                                       .arg(status);
            m_logger.warning(QStringLiteral("UniFi Protect realtime updates refused system=") + systemText(m_system)
                             + QStringLiteral(": ") + text);
            m_refreshError = text;
            publishListState(true);
        } else if (status == 429) {
            const double wait = UniFiProtectCameraLookup::retryAfterDelay(std::nullopt, m_options.clock->now(), 60);
            m_nextRequestDate = m_options.clock->now().addingSeconds(wait);
            m_cooldownError = OrlentisError::failed(rateLimitedText(localizedDateTimeText(*m_nextRequestDate, DateTimeStyle::time)));
        }
        m_websocket = nullptr;
        socket->deleteLater();
        Q_EMIT realtimeStateChanged();
        if (status == 401 || status == 403) {
            if (!m_realtimeReconnecting && m_listObservers > 0)
                reconnectRealtime(m_generation, std::chrono::milliseconds(qint64(kSlowRetry * 1000)));
        } else if (status != 429) {
            realtimeDropped();
        }
    };
    m_logger.info(QStringLiteral("Started UniFi Protect realtime updates system=") + systemText(m_system) + QStringLiteral(" url=")
                  + AppLog::redactedURL(address));
    socket->open(request);
    Q_EMIT realtimeStateChanged();
}

void UniFiProtectClient::stopRealtimeUpdates(const QString& reason)
{
    m_logger.info(QStringLiteral("Stopping UniFi Protect realtime updates system=") + systemText(m_system) + QStringLiteral(" reason=")
                  + reason);
    if (!m_websocket)
        return;
    WebSocketChannel* socket = m_websocket;
    m_websocket = nullptr;
    socket->handlers() = {};
    socket->close(WebSocketChannel::kGoingAway);
    socket->deleteLater();
    Q_EMIT realtimeStateChanged();
}

void UniFiProtectClient::realtimeDropped()
{
    if (m_realtimeReconnecting || m_listObservers == 0)
        return;
    ++m_realtimeFailures;
    const auto wait = m_options.realtimeBackoff ? m_options.realtimeBackoff(m_realtimeFailures)
                                                : std::chrono::milliseconds(UniFiProtectEventHub::backoff(m_realtimeFailures));
    m_logger.info(QStringLiteral("UniFi Protect realtime updates reconnect in ") + QString::number(wait.count())
                  + QStringLiteral(" ms system=") + systemText(m_system));
    reconnectRealtime(m_generation, wait);
}

QCoro::Task<void> UniFiProtectClient::reconnectRealtime(int generation, std::chrono::milliseconds wait)
{
    auto alive = m_alive;
    m_realtimeReconnecting = true;
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(wait);
    // The timer's own awaitable: a queued wait on its signal passes the private tag as a null reference.
    co_await timer;
    if (!*alive)
        co_return;
    m_realtimeReconnecting = false;
    if (generation != m_generation || m_websocket || m_listObservers == 0 || m_authenticationFailure)
        co_return;
    ++m_realtimeReconnects;
    // The list is loaded again for a fresh lastUpdateId (the console forgets old ones, and what
    // changed meanwhile needs the reload anyway); its success opens the socket.
    const auto loaded = co_await bootstrap(true);
    if (!*alive || generation != m_generation)
        co_return;
    if (!loaded && !m_websocket)
        realtimeDropped();
}

void UniFiProtectClient::handleRealtimeMessage(const QByteArray& message)
{
    const auto action = UniFiProtectRealtimeParser::configurationAction(message);
    if (!action)
        return;
    // Consoles send these many times a second: one line per interval, counting the rest.
    if (const auto suppressed = m_realtimeChangeLine.admit()) {
        m_logger.info(QStringLiteral("UniFi Protect realtime configuration change detected system=") + systemText(m_system)
                      + QStringLiteral(" action=") + *action + *suppressed);
    }
    if (*action != QStringLiteral("update")) {
        // Added or removed cameras change the list at once.
        m_lastUpdateReload = nimbra::MonotonicClock::system()->now();
        Q_EMIT realtimeReloadStarted();
        refreshIfNeeded(true);
        return;
    }
    // Consoles send camera updates all the time (health, statistics, motion); a list reload for
    // each would be a storm, so they coalesce into one unforced reload per interval.
    const auto now = nimbra::MonotonicClock::system()->now();
    const auto interval = std::chrono::duration_cast<nimbra::MonotonicClock::Duration>(m_options.updateReloadInterval);
    if (!m_lastUpdateReload || now - *m_lastUpdateReload >= interval) {
        m_lastUpdateReload = now;
        reloadForRealtime();
        return;
    }
    if (m_updateReloadScheduled)
        return;
    m_updateReloadScheduled = true;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*m_lastUpdateReload + interval - now);
    QTimer::singleShot(wait, this, [this] {
        m_updateReloadScheduled = false;
        if (!m_websocket)
            return;
        m_lastUpdateReload = nimbra::MonotonicClock::system()->now();
        reloadForRealtime();
    });
}

void UniFiProtectClient::reloadForRealtime()
{
    Q_EMIT realtimeReloadStarted();
    refreshIfNeeded(true);
}

} // namespace orlentis
