// The PTZ half of OnvifClient: service resolution and the PTZ requests.
#include "CameraONVIF/OnvifClient.h"

#include "CameraONVIF/OnvifXML.h"
#include "CameraSupport/AppLog.h"

#include <cmath>
#include <limits>

namespace orlentis {

namespace {

PTZError ptzError(const OrlentisError& error)
{
    return PTZError::transport(error.errorInfo());
}

} // namespace

QCoro::Task<OnvifClient::Result<SafeXmlDocument>>
OnvifClient::ptzRequest(QUrl url, QString actionName, std::function<Result<QByteArray>(const QDateTime&)> build)
{
    co_return co_await postSigned(actionName, std::move(build), url);
}

QCoro::Task<std::expected<OnvifPTZService, PTZError>> OnvifClient::ptzService(std::optional<QString> profileToken)
{
    if (auto verified = co_await verifySystemDateAndTime(); !verified)
        co_return std::unexpected(ptzError(verified.error()));

    OnvifCapabilities capabilities;
    if (m_verifiedCapabilities) {
        capabilities = *m_verifiedCapabilities;
    } else {
        auto fetched = co_await getCapabilities();
        if (!fetched)
            co_return std::unexpected(ptzError(fetched.error()));
        capabilities = *fetched;
    }
    QList<OnvifProfile> profiles;
    if (m_verifiedProfiles) {
        profiles = *m_verifiedProfiles;
    } else {
        auto fetched = co_await getProfiles(capabilities.mediaURL.value_or(m_endpoint));
        if (!fetched)
            co_return std::unexpected(ptzError(fetched.error()));
        profiles = *fetched;
    }

    if (profiles.isEmpty()) {
        m_logger.warning(QStringLiteral("ONVIF PTZ: the camera has no media profiles endpoint=")
                         + AppLog::redactedURL(m_endpoint));
        co_return std::unexpected(PTZError::unsupported());
    }
    const std::optional<QString> wanted = profileToken ? std::optional(profileToken->trimmed()) : std::nullopt;
    const OnvifProfile* selected = &profiles.front();
    if (wanted)
        for (const OnvifProfile& profile : profiles)
            if (profile.token == *wanted) {
                selected = &profile;
                break;
            }

    const OnvifProfile* source = selected->ptzConfiguration ? selected : nullptr;
    if (!source && selected->videoSourceToken) {
        // Some devices hang PTZ on another profile of the same video source.
        for (const OnvifProfile& profile : profiles)
            if (profile.ptzConfiguration && profile.videoSourceToken == selected->videoSourceToken) {
                source = &profile;
                break;
            }
    }
    if (!source) {
        m_logger.info(QStringLiteral("ONVIF PTZ: no PTZ configuration on profile=") + selected->token
                      + QStringLiteral(" endpoint=") + AppLog::redactedURL(m_endpoint));
        co_return std::unexpected(PTZError::unsupported());
    }

    OnvifPTZService service;
    service.url = capabilities.ptzURL.value_or(capabilities.mediaURL.value_or(m_endpoint));
    service.profileToken = source->token;
    service.configuration = *source->ptzConfiguration;

    auto nodes = co_await ptzNodes(service.url);
    if (nodes) {
        for (const OnvifPTZNode& node : *nodes)
            if (service.configuration.nodeToken && node.token == *service.configuration.nodeToken) {
                service.node = node;
                break;
            }
        if (!service.node && nodes->size() == 1)
            service.node = nodes->front();
    } else {
        m_logger.warning(QStringLiteral("ONVIF PTZ GetNodes failed; assuming the configuration's spaces endpoint=")
                         + AppLog::redactedURL(m_endpoint) + QStringLiteral(" error=")
                         + AppLog::describe(nodes.error()));
    }

    const auto& node = service.node;
    const auto timeout = service.configuration.defaultTimeout;
    const bool timeoutShown = timeout && std::isfinite(*timeout) && std::fabs(*timeout) < 9.2e18;
    m_logger.info(
        QStringLiteral("ONVIF PTZ service resolved url=") + AppLog::redactedURL(service.url)
        + QStringLiteral(" profile=") + service.profileToken + QStringLiteral(" configuration=")
        + service.configuration.token + QStringLiteral(" node=") + (node ? node->token : QStringLiteral("unknown"))
        + QStringLiteral(" presets=")
        + (node && node->maximumPresets ? QString::number(*node->maximumPresets) : QStringLiteral("unknown"))
        + QStringLiteral(" home=")
        + (node && node->homeSupported ? (*node->homeSupported ? QStringLiteral("true") : QStringLiteral("false"))
                                       : QStringLiteral("unknown"))
        + QStringLiteral(" timeout=")
        + (timeoutShown ? QString::number(static_cast<qint64>(*timeout)) : QStringLiteral("default")));
    co_return service;
}

QCoro::Task<OnvifClient::Result<QList<OnvifPTZNode>>> OnvifClient::ptzNodes(QUrl serviceURL)
{
    auto answer = co_await ptzRequest(serviceURL, QStringLiteral("GetNodes"), [this](const QDateTime& at) {
        return OnvifXML::ptzGetNodes(m_credentials, at);
    });
    if (!answer)
        co_return std::unexpected(answer.error());
    const auto root = rootElement(*answer);
    if (!root)
        co_return std::unexpected(root.error());
    co_return OnvifPTZNode::nodes(*root);
}

QCoro::Task<OnvifClient::Result<OnvifPTZStatus>> OnvifClient::ptzStatus(OnvifPTZService service)
{
    auto answer = co_await ptzRequest(service.url, QStringLiteral("GetStatus"), [&](const QDateTime& at) {
        return OnvifXML::ptzGetStatus(service.profileToken, m_credentials, at);
    });
    if (!answer)
        co_return std::unexpected(answer.error());
    const auto root = rootElement(*answer);
    if (!root)
        co_return std::unexpected(root.error());
    co_return OnvifPTZStatus::from(*root);
}

QCoro::Task<OnvifClient::Result<void>> OnvifClient::ptzContinuousMove(OnvifPTZService service,
                                                                      OnvifPTZVelocity velocity,
                                                                      std::optional<double> timeout)
{
    auto answer = co_await ptzRequest(service.url, QStringLiteral("ContinuousMove"), [&](const QDateTime& at) {
        return OnvifXML::ptzContinuousMove(service.profileToken, velocity, timeout, m_credentials, at);
    });
    if (!answer)
        co_return std::unexpected(answer.error());
    co_return Result<void>();
}

QCoro::Task<OnvifClient::Result<void>> OnvifClient::ptzStop(OnvifPTZService service)
{
    auto answer = co_await ptzRequest(service.url, QStringLiteral("Stop"), [&](const QDateTime& at) {
        return OnvifXML::ptzStop(service.profileToken, true, true, m_credentials, at);
    });
    if (!answer)
        co_return std::unexpected(answer.error());
    co_return Result<void>();
}

QCoro::Task<OnvifClient::Result<QList<PTZPreset>>> OnvifClient::ptzPresets(OnvifPTZService service)
{
    auto answer = co_await ptzRequest(service.url, QStringLiteral("GetPresets"), [&](const QDateTime& at) {
        return OnvifXML::ptzGetPresets(service.profileToken, m_credentials, at);
    });
    if (!answer)
        co_return std::unexpected(answer.error());
    const auto root = rootElement(*answer);
    if (!root)
        co_return std::unexpected(root.error());
    co_return orlentis::ptzPresets(*root);
}

QCoro::Task<OnvifClient::Result<void>> OnvifClient::ptzGoToPreset(OnvifPTZService service, QString presetToken)
{
    auto answer = co_await ptzRequest(service.url, QStringLiteral("GotoPreset"), [&](const QDateTime& at) {
        return OnvifXML::ptzGotoPreset(service.profileToken, presetToken, m_credentials, at);
    });
    if (!answer)
        co_return std::unexpected(answer.error());
    co_return Result<void>();
}

QCoro::Task<OnvifClient::Result<PTZPreset>> OnvifClient::ptzSetPreset(OnvifPTZService service, QString name)
{
    // The name goes in as raw text: the builder escapes it once on the wire.
    auto answer = co_await ptzRequest(service.url, QStringLiteral("SetPreset"), [&](const QDateTime& at) {
        return OnvifXML::ptzSetPreset(service.profileToken, name, std::nullopt, m_credentials, at);
    });
    if (!answer)
        co_return std::unexpected(answer.error());
    const auto root = rootElement(*answer);
    if (!root)
        co_return std::unexpected(root.error());
    const QString token = root->stringValue(u"PresetToken").value_or(QString()).trimmed();
    if (token.isEmpty())
        co_return std::unexpected(OrlentisError::networkInvalidResponse());
    co_return PTZPreset{token, name};
}

QCoro::Task<OnvifClient::Result<void>> OnvifClient::ptzRemovePreset(OnvifPTZService service, QString presetToken)
{
    auto answer = co_await ptzRequest(service.url, QStringLiteral("RemovePreset"), [&](const QDateTime& at) {
        return OnvifXML::ptzRemovePreset(service.profileToken, presetToken, m_credentials, at);
    });
    if (!answer)
        co_return std::unexpected(answer.error());
    co_return Result<void>();
}

QCoro::Task<OnvifClient::Result<void>> OnvifClient::ptzGoHome(OnvifPTZService service)
{
    auto answer = co_await ptzRequest(service.url, QStringLiteral("GotoHomePosition"), [&](const QDateTime& at) {
        return OnvifXML::ptzGotoHomePosition(service.profileToken, m_credentials, at);
    });
    if (!answer)
        co_return std::unexpected(answer.error());
    co_return Result<void>();
}

} // namespace orlentis
