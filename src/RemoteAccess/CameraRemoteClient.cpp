#include "RemoteAccess/CameraRemoteClient.h"

#include "NimbraCore/UnicodeText.h"

#include <QHostAddress>

namespace orlentis {

namespace {

bool hasControlCharacter(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// https always; plain http only to this machine, where tests run their servers.
bool isAllowedBase(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("https"))
        return true;
    if (scheme != QStringLiteral("http"))
        return false;
    if (url.host().compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

template <typename Response>
std::expected<Response, CameraRemoteError> decodeBody(const QByteArray& body)
{
    const QString typeName = Response::kTypeName.toString();
    if (body.isEmpty()) {
        if constexpr (std::is_same_v<Response, CameraRemoteEmptyResponse>)
            return CameraRemoteEmptyResponse{};
        else
            return std::unexpected(CameraRemoteError::invalidResponse(QStringLiteral("Empty response body for ") + typeName));
    }
    const auto json = nimbra::json::ExactJsonValue::read(body);
    if (!json)
        return std::unexpected(CameraRemoteError::invalidResponse(QStringLiteral("Failed to decode ") + typeName + QStringLiteral(": ")
                                                                  + json.error().message()));
    auto decoded = Response::fromJson(*json);
    if (!decoded) {
        const auto& error = decoded.error();
        return std::unexpected(CameraRemoteError::invalidResponse(QStringLiteral("Failed to decode ") + typeName + QStringLiteral(": ")
                                                                  + error.message()));
    }
    return std::move(*decoded);
}

} // namespace

CameraRemoteClient::CameraRemoteClient(QUrl baseURL, std::shared_ptr<nimbra::NimbraTransport> transport, TokenProvider bearerTokenProvider,
                                       double timeoutInterval, QList<std::pair<QString, QString>> defaultHeaders,
                                       CameraRemoteRedactor redactor, LogHandler logHandler)
    : m_baseURL(std::move(baseURL))
    , m_transport(std::move(transport))
    , m_bearerTokenProvider(std::move(bearerTokenProvider))
    , m_timeoutInterval(timeoutInterval)
    , m_defaultHeaders(std::move(defaultHeaders))
    , m_redactor(std::move(redactor))
    , m_logHandler(std::move(logHandler))
{
}

void CameraRemoteClient::log(CameraRemoteLogEvent::Level level, QString message, std::map<QString, QString> metadata) const
{
    if (m_logHandler)
        m_logHandler(CameraRemoteLogEvent{level, std::move(message), std::move(metadata)});
}

QCoro::Task<std::expected<CameraRemoteClient::Answer, CameraRemoteError>> CameraRemoteClient::perform(const CameraRemoteEndpoint& endpoint,
                                                                                      std::optional<QByteArray> body)
{
    const auto url = endpoint.url(m_baseURL);
    if (!url)
        co_return std::unexpected(url.error());
    if (!isAllowedBase(*url))
        co_return std::unexpected(CameraRemoteError::invalidResponse(QStringLiteral("Invalid base URL: the service is reached over https only")));

    nimbra::NimbraRequest request;
    request.url = *url;
    request.method = cameraRemoteHTTPMethodText(endpoint.method);
    request.timeoutInterval = m_timeoutInterval;
    request.setHeader("Accept", "application/json");
    // A control character in a field would end the line and start another header or request.
    for (const auto& [name, value] : m_defaultHeaders) {
        if (name.isEmpty() || hasControlCharacter(name) || name.contains(u':') || hasControlCharacter(value))
            co_return std::unexpected(CameraRemoteError::invalidResponse(QStringLiteral("Invalid header field")));
        request.setHeader(name.toUtf8(), value.toUtf8());
    }
    if (body) {
        request.body = *body;
        request.setHeader("Content-Type", "application/json");
    }
    if (endpoint.requiresAuthorization) {
        const auto token = co_await m_bearerTokenProvider();
        if (!token)
            co_return std::unexpected(CameraRemoteError::unauthorized(QStringLiteral("Bearer token provider failed: ") + token.error()));
        if (!*token || nimbra::isBlankText(**token) || hasControlCharacter(**token))
            co_return std::unexpected(CameraRemoteError::unauthorized(QStringLiteral("Missing bearer token")));
        request.setHeader("Authorization", "Bearer " + (**token).toUtf8());
    }

    const QString method = request.method;
    const QString shownURL = m_redactor.url(request.url);
    log(CameraRemoteLogEvent::Level::debug, QStringLiteral("CameraRemote request"),
        {{QStringLiteral("method"), method}, {QStringLiteral("url"), shownURL}, {QStringLiteral("bodyBytes"), QString::number(request.body.size())}});

    const auto answer = co_await m_transport->send(request, nullptr, nimbra::CancelToken());
    if (!answer) {
        const QString description = answer.error().safeLogDescription() + QStringLiteral(" url=") + shownURL;
        log(CameraRemoteLogEvent::Level::error, QStringLiteral("CameraRemote transport failed"),
            {{QStringLiteral("method"), method}, {QStringLiteral("url"), shownURL}, {QStringLiteral("error"), description}});
        co_return std::unexpected(CameraRemoteError::network(std::nullopt, description));
    }
    const int status = int(answer->status);
    if (status < 200 || status > 299) {
        const auto error = CameraRemoteError::map(status, answer->body, answer->headers);
        log(CameraRemoteLogEvent::Level::warning, QStringLiteral("CameraRemote request failed"),
            {{QStringLiteral("method"), method}, {QStringLiteral("url"), shownURL}, {QStringLiteral("status"), QString::number(status)},
             {QStringLiteral("error"), error.errorDescription()}});
        co_return std::unexpected(error);
    }
    log(CameraRemoteLogEvent::Level::debug, QStringLiteral("CameraRemote response"),
        {{QStringLiteral("method"), method}, {QStringLiteral("url"), shownURL}, {QStringLiteral("status"), QString::number(status)},
         {QStringLiteral("bodyBytes"), QString::number(answer->body.size())}});
    co_return Answer{answer->body};
}

template <typename Response>
CameraRemoteClient::Result<Response> CameraRemoteClient::send(const CameraRemoteEndpoint& endpoint, std::optional<QByteArray> body)
{
    const auto answer = co_await perform(endpoint, std::move(body));
    if (!answer)
        co_return std::unexpected(answer.error());
    co_return decodeBody<Response>(answer->body);
}

CameraRemoteClient::Result<CameraRemoteHealthResponse> CameraRemoteClient::health()
{
    return send<CameraRemoteHealthResponse>(CameraRemoteEndpoints::health(), std::nullopt);
}

CameraRemoteClient::Result<CameraRemoteTailnetProvisionResponse>
CameraRemoteClient::provisionTailnet(QString spaceID, CameraRemoteTailnetProvisionRequest request)
{
    request.spaceID = std::move(spaceID);
    return send<CameraRemoteTailnetProvisionResponse>(CameraRemoteEndpoints::provisionTailnet(), request.toJson().write());
}

CameraRemoteClient::Result<CameraRemoteTailnetRepairResponse> CameraRemoteClient::repairTailnet(QString spaceID,
                                                                                               CameraRemoteTailnetRepairRequest request)
{
    request.spaceID = std::move(spaceID);
    return send<CameraRemoteTailnetRepairResponse>(CameraRemoteEndpoints::repairTailnet(), request.toJson().write());
}

CameraRemoteClient::Result<CameraRemoteTailnetRevokeResponse> CameraRemoteClient::revokeTailnet(QString spaceID,
                                                                                               CameraRemoteTailnetRevokeRequest request)
{
    const CameraRemoteTailnetRevokeRequest body{std::move(spaceID), request.clientDeviceID};
    return send<CameraRemoteTailnetRevokeResponse>(CameraRemoteEndpoints::revokeTailnet(), body.toJson().write());
}

} // namespace orlentis
