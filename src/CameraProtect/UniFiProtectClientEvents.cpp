// UniFiProtectClient's integration event sockets: the subscription requests, the opening with its baseline camera list, refusals.
#include "CameraProtect/UniFiProtectCameraLookup.h"
#include "CameraProtect/UniFiProtectClient.h"
#include "CameraProtect/UniFiProtectClientInternal.h"
#include "NimbraCore/UuidText.h"

#include <QCoro/QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkCookie>
#include <QPointer>
#include <QWebSocket>

#include <set>

namespace orlentis {

namespace {

const QString kEventCamerasPath = QStringLiteral("/proxy/protect/integration/v1/cameras");
const QString kSubscribePath = QStringLiteral("/proxy/protect/integration/v1/subscribe/");
constexpr qsizetype kMaximumBaselineBytes = 8 * 1024 * 1024;

} // namespace

QString UniFiProtectClient::noEventCamerasText()
{
    return QStringLiteral("No cameras are assigned to this Protect system.");
}

std::unique_ptr<UniFiProtectEventSubscription> UniFiProtectClient::eventUpdates(const std::vector<CameraRecord>& cameras)
{
    UniFiProtectEventHub::Bindings bindings;
    for (const CameraRecord& camera : cameras) {
        if (!camera.uniFiProtect)
            continue;
        const UniFiProtectCameraReference& reference = *camera.uniFiProtect;
        const bool belongs = reference.systemID == m_system.id
                             || (m_system.identity && m_system.identity->matches(reference.systemIdentity));
        if (belongs)
            bindings[reference.cameraID].push_back(camera.id);
    }
    if (bindings.empty()) {
        auto stream = std::make_unique<UniFiProtectEventSubscription>(std::vector<QUuid>{}, nullptr);
        stream->push({EventStreamStatus{EventStreamStatus::State::stopped, noEventCamerasText(), {}}});
        stream->finish();
        return stream;
    }
    if (!m_eventHub) {
        QPointer<UniFiProtectClient> client(this);
        auto connect = [client]() -> QCoro::Task<UniFiProtectEventHub::ConnectResult> {
            if (!client)
                co_return std::unexpected(UniFiProtectError::cancelled());
            co_return co_await client->openEventConnection();
        };
        m_eventHub = std::make_unique<UniFiProtectEventHub>(nimbra::uuidText(m_system.id), std::move(connect), m_options.eventHub);
    }
    return m_eventHub->subscribe(std::move(bindings));
}

UniFiProtectClient::Result<QNetworkRequest> UniFiProtectClient::eventSubscriptionRequest(UniFiProtectEventParser::Feed feed) const
{
    if (auto cooling = throwIfCoolingDown(); !cooling)
        return std::unexpected(cooling.error());
    if (m_authenticationFailure)
        return std::unexpected(UniFiProtectError(*m_authenticationFailure));
    const auto address = url(kSubscribePath + UniFiProtectEventParser::rawValue(feed));
    if (!address)
        return std::unexpected(address.error());
    QUrl socketAddress = *address;
    socketAddress.setScheme(QStringLiteral("wss"));
    if (!socketAddress.isValid())
        return std::unexpected(UniFiProtectError(OrlentisError::networkInvalidResponse()));
    QNetworkRequest request(socketAddress);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (m_system.usesAPIKey()) {
        request.setRawHeader("X-API-KEY", m_system.apiKey->toUtf8());
        return request;
    }
    for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it)
        request.setRawHeader(it.key(), it.value());
    const auto cookies = m_cookies->cookiesForUrl(*address);
    if (!cookies.isEmpty()) {
        QByteArrayList parts;
        for (const auto& cookie : cookies)
            parts.append(cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
        request.setRawHeader("Cookie", parts.join("; "));
    }
    return request;
}

QCoro::Task<UniFiProtectEventHub::ConnectResult> UniFiProtectClient::openEventConnection()
{
    auto alive = m_alive;
    const int generation = m_generation;
    const auto cancelled = [] { return std::unexpected(UniFiProtectError::cancelled()); };
    if (!m_system.usesAPIKey()) {
        // A local account signs in through the camera list, so the session holds its cookies.
        const auto loaded = co_await bootstrap(false);
        if (!*alive)
            co_return cancelled();
        if (!loaded)
            co_return std::unexpected(loaded.error());
        if (generation != m_generation)
            co_return cancelled();
    }
    const auto eventsRequest = eventSubscriptionRequest(UniFiProtectEventParser::Feed::events);
    if (!eventsRequest)
        co_return std::unexpected(eventsRequest.error());
    const auto devicesRequest = eventSubscriptionRequest(UniFiProtectEventParser::Feed::devices);
    if (!devicesRequest)
        co_return std::unexpected(devicesRequest.error());

    UniFiProtectEventConnection::Options options = m_options.eventConnection;
    QPointer<UniFiProtectClient> client(this);
    options.prepareSocket = [client](QWebSocket* socket) {
        if (client)
            client->secureWebSocket(socket, QStringLiteral("event subscription"));
    };
    auto connection = std::make_shared<UniFiProtectEventConnection>(options);
    connection->open(*eventsRequest, *devicesRequest);
    const QString openError = co_await qCoro(connection.get(), &UniFiProtectEventConnection::opened);
    if (!*alive)
        co_return cancelled();
    if (!openError.isEmpty())
        co_return std::unexpected(co_await rejectedEventConnection(connection, generation, OrlentisError::failed(openError)));

    Request baselineRequest;
    baselineRequest.path = kEventCamerasPath;
    baselineRequest.generation = generation;
    baselineRequest.maximumBytes = kMaximumBaselineBytes;
    const auto answer = co_await send(baselineRequest);
    if (!*alive)
        co_return cancelled();
    if (!answer)
        co_return std::unexpected(co_await rejectedEventConnection(connection, generation, answer.error()));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(answer->body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
        co_return std::unexpected(co_await rejectedEventConnection(connection, generation,
            OrlentisError::failed(QStringLiteral("%1 sent a camera list that could not be read.").arg(m_system.displayEndpoint()))));
    }
    std::vector<EventValue> baseline;
    const QJsonArray list = document.array();
    baseline.reserve(size_t(list.size()));
    for (const QJsonValue& value : list) {
        auto decoded = EventValue::fromJson(value);
        if (decoded)
            baseline.push_back(std::move(*decoded));
    }
    if (generation != m_generation)
        co_return std::unexpected(co_await rejectedEventConnection(connection, generation, UniFiProtectError::cancelled()));
    connection->setBaseline(std::move(baseline));
    co_return UniFiProtectEventHub::Opened{connection};
}

QCoro::Task<UniFiProtectError> UniFiProtectClient::rejectedEventConnection(std::shared_ptr<UniFiProtectEventConnection> connection,
                                                                           int generation, UniFiProtectError error)
{
    connection->close();
    if (generation != m_generation)
        co_return UniFiProtectError::cancelled();
    const std::optional<int> statuses[] = {connection->refusedStatus(UniFiProtectEventParser::Feed::events),
                                           connection->refusedStatus(UniFiProtectEventParser::Feed::devices)};
    for (const auto& status : statuses) {
        if (status == 401 || status == 403) {
            const OrlentisError rejected = OrlentisError::authenticationFailed(
                QStringLiteral("Protect rejected the event subscription (HTTP %1). Check event access and retry authentication.")
                    .arg(*status));
            m_logger.warning(QStringLiteral("UniFi Protect event subscription rejected status=") + QString::number(*status)
                             + QStringLiteral(" system=") + nimbra::uuidText(m_system.id));
            latchAuthenticationFailure(rejected);
            co_return rejected;
        }
    }
    for (size_t i = 0; i < std::size(statuses); ++i) {
        if (statuses[i] != 429)
            continue;
        auto alive = m_alive;
        const auto feed = i == 0 ? UniFiProtectEventParser::Feed::events : UniFiProtectEventParser::Feed::devices;
        const auto retryAfter = co_await refusedUpgradeRetryAfter(kSubscribePath + UniFiProtectEventParser::rawValue(feed), generation);
        if (!*alive)
            co_return UniFiProtectError::cancelled();
        const double wait = UniFiProtectCameraLookup::retryAfterDelay(retryAfter, m_options.clock->now(), 60);
        m_nextRequestDate = m_options.clock->now().addingSeconds(wait);
        m_cooldownError = OrlentisError::networkRequestFailed(
            429, QStringLiteral("Protect is limiting event subscriptions. Orlentis will wait before reconnecting."));
        co_return error;
    }
    co_return error;
}

QCoro::Task<std::optional<QString>> UniFiProtectClient::refusedUpgradeRetryAfter(QString path, int generation)
{
    auto alive = m_alive;
    const auto address = url(path);
    if (!address)
        co_return std::nullopt;
    Request request;
    request.path = path;
    request.generation = generation;
    const Exchange exchange = co_await perform(*address, request, m_system.usesAPIKey());
    if (!*alive || !exchange.hasResponse || exchange.status != 429)
        co_return std::nullopt;
    for (const auto& [name, value] : exchange.headers) {
        if (name.compare("Retry-After", Qt::CaseInsensitive) == 0)
            co_return QString::fromLatin1(value);
    }
    co_return std::nullopt;
}

} // namespace orlentis
