#include "CameraONVIF/OnvifClient.h"

#include "CameraONVIF/OnvifEventXMLReader.h"
#include "CameraONVIF/OnvifNamespace.h"
#include "CameraONVIF/OnvifXML.h"
#include "CameraSupport/AppLog.h"

#include <QNetworkReply>

#include <cmath>

namespace orlentis {

namespace {

constexpr qsizetype kPreviewBytes = 2048;

bool isSecure(const QUrl& url)
{
    return url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0;
}

QString bodyPreview(QByteArrayView body)
{
    return AppLog::previewXML(body, {QStringLiteral("Password"), QStringLiteral("Nonce")}, kPreviewBytes);
}

} // namespace

QString describe(const OnvifEventFailure& failure)
{
    if (const auto* event = failure.eventError())
        return AppLog::describe(errorInfo(*event));
    return AppLog::describe(*failure.clientError());
}

void OnvifClient::cancelEventRequests()
{
    auto replies = std::move(m_eventReplies);
    m_eventReplies.clear();
    for (const QPointer<QNetworkReply>& reply : replies) {
        if (reply && reply->isRunning())
            reply->abort();
    }
    releaseClockCheckForEvents();
}

QCoro::Task<OnvifClient::EventResult<OnvifEventServiceInfo>> OnvifClient::eventService()
{
    auto alive = m_alive;
    if (auto verified = co_await awaitClockCheck(true); !verified)
        co_return std::unexpected(OnvifEventFailure(verified.error()));
    if (!*alive)
        co_return std::unexpected(OnvifEventFailure(OrlentisError::failed(QStringLiteral("The ONVIF client was closed."))));
    const std::optional<OnvifCapabilities> capabilities = m_verifiedCapabilities;
    if (!capabilities || !capabilities->eventsURL) {
        m_logger.error(QStringLiteral("ONVIF capabilities advertise no event service endpoint=")
                       + AppLog::redactedURL(m_endpoint));
        co_return std::unexpected(OnvifEventFailure(OnvifEventError::unsupported));
    }
    co_return OnvifEventServiceInfo{*capabilities->eventsURL, m_verifiedProfiles.value_or(QList<OnvifProfile>{})};
}

QCoro::Task<OnvifClient::EventResult<OnvifEventResponse>> OnvifClient::eventRequest(QUrl to, QString action, QString body,
                                                                            std::vector<OnvifEventNode> referenceParameters,
                                                                            double timeoutSeconds)
{
    const QString name = soapActionName(action);
    m_callsMade.append(name);
    auto alive = m_alive;
    QUrl destination;
    QUrl endpoint;
    {
        std::lock_guard guard(m_routing.lock());
        destination = m_routing.resolve(to);
        endpoint = m_routing.resolve(m_endpoint);
    }
    // Credentials go only to the configured device: an address naming another host is moved onto
    // the configured scheme, host and port, keeping its path and query.
    if (destination.host().compare(m_endpoint.host(), Qt::CaseInsensitive) != 0) {
        QUrl moved = destination;
        moved.setScheme(endpoint.scheme());
        moved.setHost(endpoint.host());
        moved.setPort(endpoint.port());
        m_logger.warning(QStringLiteral("ONVIF event address names another host; using the configured host action=")
                         + name + QStringLiteral(" advertised=") + AppLog::redactedURL(destination)
                         + QStringLiteral(" used=") + AppLog::redactedURL(moved));
        destination = moved;
    }
    const QString scheme = destination.scheme().toLower();
    const bool refused = (scheme != u"http" && scheme != u"https") || (isSecure(endpoint) && scheme != u"https")
                         || !destination.userName().isEmpty() || !destination.password().isEmpty();
    if (refused) {
        m_logger.error(QStringLiteral("ONVIF event request refused destination action=") + name + QStringLiteral(" url=")
                       + AppLog::redactedURL(destination));
        co_return std::unexpected(OnvifEventFailure(OnvifEventError::invalidSubscription));
    }

    if (auto refused = OnvifXML::refusedCredentials(m_credentials)) {
        m_logger.error(QStringLiteral("ONVIF event request not sent: user name with control characters action=") + name);
        co_return std::unexpected(OnvifEventFailure(std::move(*refused)));
    }
    QStringList rendered;
    for (const OnvifEventNode& parameter : referenceParameters)
        rendered.append(parameter.xmlString({}, true));
    const QByteArray envelope = OnvifXML::eventEnvelope(action, destination, body, rendered, m_credentials,
                                                        createdAt(m_dateTimeDelta));
    const auto timeout = std::chrono::milliseconds(std::llround(std::max(timeoutSeconds, 0.001) * 1000));
    const Limits limits{OnvifEventXMLReader::kMaxBytes, timeout, timeout + std::chrono::seconds(15), true};
    Transfer transferred = co_await transfer(envelope, destination, action, limits);
    if (!*alive)
        co_return std::unexpected(OnvifEventFailure(OrlentisError::failed(QStringLiteral("The ONVIF client was closed."))));
    const Exchange& exchange = transferred.exchange;
    if (exchange.oversized)
        co_return std::unexpected(OnvifEventFailure(OnvifEventError::oversizedResponse));
    if (exchange.failure)
        co_return std::unexpected(OnvifEventFailure(*exchange.failure));
    if (!exchange.hasHttpResponse)
        co_return std::unexpected(OnvifEventFailure(OrlentisError::networkInvalidResponse()));
    if (exchange.status != 200) {
        m_logger.error(QStringLiteral("ONVIF event request non-200 action=") + name + QStringLiteral(" url=")
                       + AppLog::redactedURL(destination) + QStringLiteral(" status=") + QString::number(exchange.status)
                       + QStringLiteral(" fault=") + soapFaultReason(exchange.body).value_or(QStringLiteral("none"))
                       + QStringLiteral(" body=") + bodyPreview(exchange.body));
        co_return std::unexpected(OnvifEventFailure(
            OrlentisError::networkRequestFailed(exchange.status, QStringLiteral("ONVIF event request failed."))));
    }
    const auto root = OnvifEventXMLReader::parse(exchange.body);
    if (!root)
        co_return std::unexpected(OnvifEventFailure(root.error()));
    if (!root->descendants(QStringLiteral("Fault"), QString::fromLatin1(OnvifNamespace::kSOAP12)).empty()) {
        m_logger.error(QStringLiteral("ONVIF event request fault action=") + name + QStringLiteral(" url=")
                       + AppLog::redactedURL(destination) + QStringLiteral(" fault=")
                       + soapFaultReason(exchange.body).value_or(QStringLiteral("none")) + QStringLiteral(" body=")
                       + bodyPreview(exchange.body));
        co_return std::unexpected(OnvifEventFailure(
            OrlentisError::networkRequestFailed(200, QStringLiteral("The camera rejected the ONVIF event request."))));
    }
    m_routing.recordResponse(to, transferred.url);
    co_return OnvifEventResponse{exchange.body};
}

} // namespace orlentis
