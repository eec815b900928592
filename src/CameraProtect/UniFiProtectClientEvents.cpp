// UniFiProtectClient's integration event sockets: the subscription requests, the opening with its baseline camera list, refusals.
#include "CameraProtect/UniFiProtectCameraLookup.h"
#include "CameraProtect/UniFiProtectClient.h"
#include "CameraProtect/UniFiProtectClientInternal.h"
#include "CameraProtect/UniFiProtectRealtimeParser.h"
#include "Models/LocalizedFormatting.h"
#include "NimbraCore/UuidText.h"

#include <QCoro/QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkCookie>
#include <QPointer>
#include <QUrlQuery>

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
        auto hubOptions = m_options.eventHub;
        // A camera connecting is told here first: one that could not play is read again at once.
        hubOptions.cameraStateChanged = [client](const QString& deviceID) {
            if (client)
                client->cameraChangedOnEvents(deviceID);
        };
        m_eventHub = std::make_unique<UniFiProtectEventHub>(nimbra::uuidText(m_system.id), std::move(connect), std::move(hubOptions));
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
    noteAsked();
    const int generation = m_generation;
    const auto cancelled = [] { return std::unexpected(UniFiProtectError::cancelled()); };
    // A list this connect loaded itself serves the updates socket too: one load per connect.
    std::optional<UniFiProtectBootstrap> justLoaded;
    if (!m_system.usesAPIKey()) {
        // Known to be refused: the updates socket's own fresh list signs in.
        if (m_integrationEventsRefused)
            co_return co_await openUpdatesEventConnection(generation, *m_integrationEventsRefused, std::nullopt);
        // A local account signs in through the camera list, so the session holds its cookies.
        const auto asked = m_options.clock->now();
        const auto loaded = co_await bootstrap(false);
        if (!*alive)
            co_return cancelled();
        if (!loaded)
            co_return std::unexpected(loaded.error());
        if (generation != m_generation)
            co_return cancelled();
        if (m_bootstrapDate && m_bootstrapDate->secondsSince(asked) >= 0)
            justLoaded = *loaded;
    }
    const auto eventsRequest = eventSubscriptionRequest(UniFiProtectEventParser::Feed::events);
    if (!eventsRequest)
        co_return std::unexpected(eventsRequest.error());
    const auto devicesRequest = eventSubscriptionRequest(UniFiProtectEventParser::Feed::devices);
    if (!devicesRequest)
        co_return std::unexpected(devicesRequest.error());

    UniFiProtectEventConnection::Options options = m_options.eventConnection;
    QPointer<UniFiProtectClient> client(this);
    options.prepareSocket = [client](WebSocketChannel* socket) {
        if (client)
            client->secureWebSocket(socket, QStringLiteral("event subscription"));
    };
    auto connection = std::make_shared<UniFiProtectEventConnection>(options);
    connection->open(*eventsRequest, *devicesRequest);
    const QString openError = co_await qCoro(connection.get(), &UniFiProtectEventConnection::opened);
    if (!*alive)
        co_return cancelled();
    if (!openError.isEmpty()) {
        const auto error = co_await rejectedEventConnection(connection, generation, OrlentisError::failed(openError));
        if (!*alive)
            co_return cancelled();
        if (!m_system.usesAPIKey() && m_integrationEventsRefused && generation == m_generation)
            co_return co_await openUpdatesEventConnection(generation, *m_integrationEventsRefused, justLoaded);
        co_return std::unexpected(error);
    }

    Request baselineRequest;
    baselineRequest.path = kEventCamerasPath;
    baselineRequest.generation = generation;
    baselineRequest.maximumBytes = kMaximumBaselineBytes;
    baselineRequest.latchRefusals = false;
    const auto answer = co_await send(baselineRequest);
    if (!*alive)
        co_return cancelled();
    if (!answer) {
        const auto status = answer.error().orlentisError() ? answer.error().orlentisError()->statusCode() : 0;
        if (!m_system.usesAPIKey() && (status == 401 || status == 403) && generation == m_generation) {
            connection->close();
            m_integrationEventsRefused = refusedIntegrationText(int(status));
            m_logger.warning(QStringLiteral("UniFi Protect integration camera list refused the local account status=")
                             + QString::number(status) + QStringLiteral("; events come from the updates socket system=")
                             + nimbra::uuidText(m_system.id));
            co_return co_await openUpdatesEventConnection(generation, *m_integrationEventsRefused, justLoaded);
        }
        co_return std::unexpected(co_await rejectedEventConnection(connection, generation, answer.error()));
    }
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
            m_logger.warning(QStringLiteral("UniFi Protect event subscription rejected status=") + QString::number(*status)
                             + QStringLiteral(" system=") + nimbra::uuidText(m_system.id));
            // Only the event subscription was refused: the camera list and playback go on, and
            // a local account reads its events from the updates socket instead.
            if (!m_system.usesAPIKey()) {
                m_integrationEventsRefused = refusedIntegrationText(*status);
                co_return UniFiProtectError(OrlentisError::failed(*m_integrationEventsRefused));
            }
            co_return UniFiProtectError(OrlentisError::failed(
                QStringLiteral("Protect refused the event subscription (HTTP %1). Check the API key's event access.").arg(*status)));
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
        m_cooldownError = OrlentisError::failed(
            QStringLiteral("%1 is limiting event subscriptions. Orlentis waits until %2, then reconnects.")
                .arg(m_system.displayEndpoint(), localizedDateTimeText(*m_nextRequestDate, DateTimeStyle::time)));
        co_return error;
    }
    co_return error;
}

UniFiProtectClient::Result<QNetworkRequest> UniFiProtectClient::updatesSocketRequest(const QString& lastUpdateId) const
{
    auto address = url(QStringLiteral("/proxy/protect/ws/updates"));
    if (!address)
        return std::unexpected(address.error());
    address->setScheme(QStringLiteral("wss"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("lastUpdateId"), lastUpdateId);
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
    return request;
}

QCoro::Task<UniFiProtectEventHub::ConnectResult> UniFiProtectClient::openUpdatesEventConnection(
    int generation, QString refusal, std::optional<UniFiProtectBootstrap> justLoaded)
{
    auto alive = m_alive;
    // A fresh list: its lastUpdateId starts the socket, and the sign-in behind it is current.
    // Not a conditional expression: GCC 12 mishandles a co_await inside one.
    std::optional<Result<UniFiProtectBootstrap>> loaded;
    if (justLoaded)
        loaded.emplace(std::move(*justLoaded));
    else
        loaded.emplace(co_await bootstrap(true));
    if (!*alive || generation != m_generation)
        co_return std::unexpected(UniFiProtectError::cancelled());
    if (!*loaded)
        co_return std::unexpected(loaded->error());
    if (!(*loaded)->lastUpdateId)
        co_return std::unexpected(UniFiProtectError(OrlentisError::failed(refusal)));
    const auto request = updatesSocketRequest(*(*loaded)->lastUpdateId);
    if (!request)
        co_return std::unexpected(request.error());
    UniFiProtectEventConnection::Options options = m_options.eventConnection;
    options.updatesSilenceTimeout = m_options.realtimeSilenceTimeout;
    QPointer<UniFiProtectClient> client(this);
    options.prepareSocket = [client](WebSocketChannel* socket) {
        if (client)
            client->secureWebSocket(socket, QStringLiteral("event updates"));
    };
    auto connection = std::make_shared<UniFiProtectEventConnection>(options);
    // The list's cameras are the devices' starting state, so a first change reads as one.
    std::vector<EventValue> baseline;
    for (const UniFiProtectCameraConfig& camera : (*loaded)->cameras) {
        QJsonObject fields = UniFiProtectRealtimeParser::deviceFields(camera.toJson());
        fields.insert(QStringLiteral("id"), camera.id);
        if (auto value = EventValue::fromJson(fields))
            baseline.push_back(std::move(*value));
    }
    connection->setBaseline(std::move(baseline));
    connection->openUpdates(*request);
    const QString openError = co_await qCoro(connection.get(), &UniFiProtectEventConnection::opened);
    if (!*alive || generation != m_generation) {
        connection->close();
        co_return std::unexpected(UniFiProtectError::cancelled());
    }
    if (!openError.isEmpty()) {
        connection->close();
        co_return std::unexpected(UniFiProtectError(OrlentisError::failed(openError)));
    }
    m_logger.info(QStringLiteral("UniFi Protect events from the updates socket system=") + nimbra::uuidText(m_system.id));
    co_return UniFiProtectEventHub::Opened{connection};
}

QString UniFiProtectClient::refusedIntegrationText(int status)
{
    return QStringLiteral("Protect refused the event subscription to the local account (HTTP %1); events come from the "
                          "console's updates instead.")
        .arg(status);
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
