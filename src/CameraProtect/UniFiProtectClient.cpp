// UniFiProtectClient's lifetime, connection settings and the console's addresses and failure sentences.
#include "CameraProtect/UniFiProtectClient.h"

#include "CameraProtect/UniFiProtectClientInternal.h"
#include "WebSocketModule/WebSocketChannel.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace orlentis {

std::optional<QString> UniFiProtectClient::Response::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(value);
    }
    return std::nullopt;
}

UniFiProtectClient::UniFiProtectClient(UniFiProtectSystemRecord system, Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_pacer(m_options.pacer ? m_options.pacer : &UniFiProtectRequestPacer::shared())
    , m_system(std::move(system))
{
    makeSession();
}

UniFiProtectClient::~UniFiProtectClient()
{
    *m_alive = false;
    // Callers waiting for a shared load or stream creation end cancelled.
    Q_EMIT m_workFinished->finished();
    endSession();
    if (m_websocket) {
        m_websocket->handlers() = {};
        m_websocket->close(WebSocketChannel::kGoingAway);
        m_websocket->deleteLater();
        m_websocket = nullptr;
    }
}

void UniFiProtectClient::update(const UniFiProtectSystemRecord& system)
{
    const UniFiProtectSystemRecord old = m_system;
    m_system = system;
    if (old.hasSameConnection(system) && old.host == system.host && old.port == system.port)
        return;
    stopRealtimeUpdates(QStringLiteral("connection settings changed"));
    ++m_generation;
    if (m_downWatch)
        *std::exchange(m_downWatch, nullptr) = false;
    m_downConnectsSince.reset();
    m_serverCertificate->clear();
    m_headers.clear();
    m_loginDate.reset();
    m_loginAnsweredDate.reset();
    m_signInFailure.reset();
    m_authenticationFailure.reset();
    if (old.host.compare(system.host, Qt::CaseInsensitive) != 0 || old.port != system.port) {
        m_nextRequestDate.reset();
        m_cooldownError.reset();
        m_downSince.reset();
    }
    m_cachedBootstrap.reset();
    m_bootstrapDate.reset();
    m_restoredListDate.reset();
    m_streamDates.clear();
    m_expiredCameraIDs.clear();
    m_streamReads.clear();
    m_missingStreamSince.clear();
    m_cannotPlayYet.clear();
    m_restored = false;
    m_load.reset();
    m_enablingStreams.clear();
    m_isRefreshing = false;
    m_streamProgress.reset();
    m_refreshError.reset();
    m_integrationEventsRefused.reset();
    m_realtimeFailures = 0;
    makeSession();
    // The hub drops its sockets and, with subscribers, opens new ones with the new settings.
    if (m_eventHub)
        m_eventHub->restart();
    publishListState(true);
}

UniFiProtectClient::Result<QUrl> UniFiProtectClient::url(const QString& path) const
{
    QUrl base;
    base.setScheme(QStringLiteral("https"));
    base.setHost(m_system.host, QUrl::StrictMode);
    if (m_system.port < 1 || m_system.port > 65535 || !base.isValid() || base.host().isEmpty())
        return std::unexpected(UniFiProtectError(OrlentisError::invalidConfiguration(QStringLiteral("Invalid Protect address."))));
    base.setPort(int(m_system.port));
    base.setPath(path, QUrl::StrictMode);
    if (!base.isValid())
        return std::unexpected(UniFiProtectError(OrlentisError::networkInvalidResponse()));
    return base;
}

QString UniFiProtectClient::redirectMessage(const std::optional<QUrl>& location) const
{
    const QString endpoint = m_system.displayEndpoint();
    const QString generic = endpoint
                            + QStringLiteral(" redirected Orlentis instead of answering as Protect. Enter the local "
                                             "address of the console that runs Protect.");
    if (!location || location->host().isEmpty())
        return generic;
    if (location->host().compare(m_system.host, Qt::CaseInsensitive) != 0)
        return endpoint + QStringLiteral(" redirected Orlentis to ") + location->host()
               + QStringLiteral(". Enter the local IP address of the console that runs Protect, not a UniFi website.");
    const int port = location->port(443);
    if (location->scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0 && port != m_system.port)
        return QStringLiteral("Protect answers on port %1 at %2, not %3. Change the port to %1.")
            .arg(port)
            .arg(m_system.host)
            .arg(m_system.port);
    return generic;
}

QString UniFiProtectClient::reachabilityText(int networkError, const QString& errorText) const
{
    const QString endpoint = m_system.displayEndpoint();
    switch (QNetworkReply::NetworkError(networkError)) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return endpoint
               + QStringLiteral(" did not answer. Check the address, and that this device is on the same network as the console.");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("Orlentis could not find ") + m_system.host + QStringLiteral(". Check the address.");
    case QNetworkReply::ConnectionRefusedError:
        return endpoint
               + QStringLiteral(" refused the connection. Protect normally answers on port 443 of the console that runs it.");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("Orlentis could not make a secure connection to ") + endpoint
               + QStringLiteral(". Protect normally answers over HTTPS on port 443 of the console that runs it.");
    default:
        return QStringLiteral("Orlentis could not reach ") + endpoint + QStringLiteral(": ") + errorText;
    }
}

UniFiProtectError UniFiProtectClient::decodeFailure(const QByteArray& body, const QString& path, const QString& reason) const
{
    m_logger.error(QStringLiteral("Protect response could not be read path=") + path + QStringLiteral(" bytes=")
                   + QString::number(body.size()) + QStringLiteral(" system=") + systemText(m_system)
                   + QStringLiteral(": ") + reason);
    for (const char byte : body) {
        if (byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r')
            continue;
        if (byte == '{' || byte == '[')
            return OrlentisError::failed(QStringLiteral("Protect sent camera details Orlentis could not read."));
        break;
    }
    return OrlentisError::invalidConfiguration(
        m_system.displayEndpoint()
        + QStringLiteral(" answered, but not as UniFi Protect. Enter the local address of the console that runs Protect, with port 443."));
}

std::optional<QByteArray> UniFiProtectClient::serverCertificate() const
{
    if (auto seen = m_serverCertificate->read())
        return seen;
    if (m_options.pins)
        return m_options.pins->certificate(m_system.host, m_system.port);
    return std::nullopt;
}

} // namespace orlentis
