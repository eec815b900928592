// UniFiProtectClient's realtime updates socket and the list reloads its configuration packets cause.
#include "CameraProtect/UniFiProtectClient.h"

#include "CameraProtect/UniFiProtectCameraLookup.h"
#include "CameraProtect/UniFiProtectClientInternal.h"
#include "CameraProtect/UniFiProtectRealtimeParser.h"
#include "CameraSupport/AppLog.h"

#include <QLocale>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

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
    auto address = url(QStringLiteral("/proxy/protect/ws/updates"));
    if (!address)
        return;
    address->setScheme(QStringLiteral("wss"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("lastUpdateId"), *m_cachedBootstrap->lastUpdateId);
    address->setQuery(query);
    QNetworkRequest request(*address);
    for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it)
        request.setRawHeader(it.key(), it.value());
    const auto cookies = m_cookies->cookiesForUrl(url(QStringLiteral("/")).value_or(QUrl()));
    if (!cookies.isEmpty()) {
        QByteArrayList parts;
        for (const auto& cookie : cookies)
            parts.append(cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
        request.setRawHeader("Cookie", parts.join("; "));
    }
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket->setMaxAllowedIncomingFrameSize(kMaximumWebSocketBytes);
    socket->setMaxAllowedIncomingMessageSize(kMaximumWebSocketBytes);
    m_websocket = socket;
    const int generation = m_generation;
    secureWebSocket(socket, QStringLiteral("realtime updates"));
    auto* handshake = new QTimer(socket);
    handshake->setSingleShot(true);
    connect(handshake, &QTimer::timeout, socket, [socket] { socket->abort(); });
    handshake->start(kHandshakeTimeout);
    connect(socket, &QWebSocket::connected, handshake, &QTimer::stop);
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray& message) {
        if (socket == m_websocket)
            handleRealtimeMessage(message);
    });
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) {
        if (socket != m_websocket || text != QStringLiteral("Not authorized"))
            return;
        m_logger.warning(QStringLiteral("UniFi Protect realtime updates not authorized system=") + systemText(m_system));
        m_loginDate.reset();
        stopRealtimeUpdates(QStringLiteral("not authorized"));
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket, generation] {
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
            latchAuthenticationFailure(OrlentisError::authenticationFailed(QStringLiteral(
                "Protect rejected the local account or its permissions. Check the credentials, wait at least one minute, "
                "then choose Reload. Automatic login retries are stopped.")));
        } else if (status == 429) {
            const double wait = UniFiProtectCameraLookup::retryAfterDelay(std::nullopt, m_options.clock->now(), 60);
            m_nextRequestDate = m_options.clock->now().addingSeconds(wait);
            m_cooldownError = OrlentisError::networkRequestFailed(
                429, QStringLiteral("Protect is limiting requests. Orlentis will wait until ")
                         + QLocale().toString(m_nextRequestDate->toDateTime().toLocalTime().time(), QLocale::ShortFormat)
                         + QStringLiteral(" before trying again."));
        }
        m_websocket = nullptr;
        socket->deleteLater();
        Q_EMIT realtimeStateChanged();
    });
    m_logger.info(QStringLiteral("Started UniFi Protect realtime updates system=") + systemText(m_system) + QStringLiteral(" url=")
                  + AppLog::redactedURL(*address));
    socket->open(request);
    Q_EMIT realtimeStateChanged();
}

void UniFiProtectClient::stopRealtimeUpdates(const QString& reason)
{
    m_logger.info(QStringLiteral("Stopping UniFi Protect realtime updates system=") + systemText(m_system) + QStringLiteral(" reason=")
                  + reason);
    if (!m_websocket)
        return;
    QWebSocket* socket = m_websocket;
    m_websocket = nullptr;
    socket->disconnect(this);
    socket->close(QWebSocketProtocol::CloseCodeGoingAway);
    socket->deleteLater();
    Q_EMIT realtimeStateChanged();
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
