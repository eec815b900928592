#include "CameraPlayback/LiveSessionFactory.h"

#include "AttachedCameras/AttachedCameraSessionFactory.h"
#include "CameraPlayback/OnvifStreamRegistry.h"
#include "CameraProtect/UniFiProtectSessionRegistry.h"
#include "CameraRTSP/RtspVideoSession.h"
#include "CameraRhombus/RhombusRawVideoSession.h"
#include "CameraRhombus/RhombusSessionRegistry.h"
#include "CameraSupport/StreamAddressLog.h"
#include "Models/CameraEndpointNormalizer.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/ProcessWide.h"
#include "NimbraCore/UuidText.h"

#include <mutex>

namespace orlentis {

namespace {

const nimbra::NimbraLogger& logger()
{
    static const nimbra::NimbraLogger instance(QStringLiteral("LiveSessionFactory"));
    return instance;
}

std::mutex& providerMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<std::expected<QString, OrlentisError>()>& hostDeviceIDProvider()
{
    static nimbra::ProcessWide<std::function<std::expected<QString, OrlentisError>()>> provider;
    return *provider;
}

QString booleanText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

LiveSessionFactory::LiveSessionFactory(Dependencies dependencies)
    : m_dependencies(std::move(dependencies))
{
}

void LiveSessionFactory::setHostDeviceIDProvider(std::function<std::expected<QString, OrlentisError>()> provider)
{
    std::lock_guard lock(providerMutex());
    hostDeviceIDProvider() = std::move(provider);
}

LiveSessionFactory::Dependencies LiveSessionFactory::standardDependencies()
{
    Dependencies dependencies;
    dependencies.makeRtspSession = [](const RtspSessionRequest& request) -> std::shared_ptr<LiveStreamSession> {
        RtspSessionConfiguration configuration{request.streamURL, request.username, request.password,
                                               request.rtpBehavior, request.serverCertificate, request.requiresSRTP,
                                               request.transport, request.udpMediaTimeout};
        configuration.acceptsAudioOnly = request.acceptsAudioOnly;
        return std::make_shared<RtspVideoSession>(std::move(configuration));
    };
    dependencies.onvifStreams = &OnvifStreamRegistry::shared();
    dependencies.uniFiProtect = &UniFiProtectSessionRegistry::shared();
    dependencies.rhombus = &RhombusSessionRegistry::shared();
    dependencies.makeRhombusSession = [](const QUrl& url) -> std::shared_ptr<LiveStreamSession> {
        return std::make_shared<RhombusRawVideoSession>(url);
    };
    dependencies.hostDeviceID = []() -> std::expected<QString, OrlentisError> {
        std::function<std::expected<QString, OrlentisError>()> provider;
        {
            std::lock_guard lock(providerMutex());
            provider = hostDeviceIDProvider();
        }
        if (!provider) {
            return std::unexpected(OrlentisError::unsupportedPlatform(
                QStringLiteral("This device's identity is not available, so its attached cameras cannot be opened.")));
        }
        return provider();
    };
    dependencies.makeAttachedSession = [](const AttachedCameraReference& reference, const QString& hostDeviceID)
        -> std::expected<std::shared_ptr<LiveStreamSession>, OrlentisError> {
        auto session = AttachedCameraSessionFactory::makeSession(reference, hostDeviceID);
        if (!session)
            return std::unexpected(session.error());
        return std::shared_ptr<LiveStreamSession>(std::move(*session));
    };
    return dependencies;
}

QCoro::Task<LiveSessionFactory::SessionResult> LiveSessionFactory::makeSession(
    CameraRecord camera, QList<UniFiProtectSystemRecord> uniFiSystems, SessionUse use)
{
    const LiveSessionFactory factory(standardDependencies());
    co_return co_await factory.make(std::move(camera), std::move(uniFiSystems), use);
}

QCoro::Task<LiveSessionFactory::SessionResult> LiveSessionFactory::make(CameraRecord camera,
                                                                        QList<UniFiProtectSystemRecord> uniFiSystems,
                                                                        SessionUse use) const
{
    const bool acceptsAudioOnly = use == SessionUse::preview;
    (void)uniFiSystems;
    const QString cameraID = nimbra::uuidText(camera.id);
    switch (camera.kind) {
    case CameraConnectionKind::rtsp: {
        const auto url = CameraEndpointNormalizer::rtspURL(camera.endpoint, camera.username, camera.password);
        if (!url)
            co_return std::unexpected(url.error());
        logger().info(QStringLiteral("Creating RTSP live session camera=") + cameraID + QStringLiteral(" url=")
                      + StreamAddressLog::text(url->toString()) + QStringLiteral(" transport=") + rawValue(camera.transport));
        co_return MadeSession{m_dependencies.makeRtspSession(RtspSessionRequest{
            url->toString(), camera.username, camera.password, RtspRtpBehavior::standard,
            std::nullopt, false, camera.transport, kUDPMediaTimeout, acceptsAudioOnly})};
    }
    case CameraConnectionKind::onvif: {
        logger().info(QStringLiteral("Creating ONVIF live session camera=") + cameraID + QStringLiteral(" endpoint=")
                      + camera.redactedEndpoint() + QStringLiteral(" profileSelected=")
                      + booleanText(camera.profileToken.has_value()) + QStringLiteral(" transport=")
                      + rawValue(camera.transport));
        if (!m_dependencies.onvifStreams) {
            co_return std::unexpected(OrlentisError::unsupportedPlatform(QStringLiteral(
                "ONVIF cameras cannot be played in this version. Add the camera with its RTSP address instead.")));
        }
        const auto stream = co_await m_dependencies.onvifStreams->stream(camera);
        if (!stream) {
            // A web page or a 404 where the device service should be: said as the editor says it. It
            // stays a reason to retry, since a camera starting up can serve its web page first.
            if (stream.error().errorCase() == OrlentisError::Case::networkInvalidResponse) {
                logger().warning(QStringLiteral("ONVIF camera answered not as ONVIF camera=") + cameraID);
                co_return std::unexpected(OrlentisError::failed(kNotONVIFSentence));
            }
            co_return std::unexpected(stream.error());
        }
        logger().info(QStringLiteral("Creating RTSP live session from ONVIF camera=") + cameraID
                      + QStringLiteral(" streamURL=") + StreamAddressLog::text(stream->streamURL));
        co_return MadeSession{m_dependencies.makeRtspSession(RtspSessionRequest{stream->streamURL, camera.username, camera.password,
                                                                    RtspRtpBehavior::standard, std::nullopt, false,
                                                                    camera.transport, kUDPMediaTimeout, acceptsAudioOnly})};
    }
    case CameraConnectionKind::uniFiProtect: {
        if (!m_dependencies.uniFiProtect) {
            co_return std::unexpected(OrlentisError::unsupportedPlatform(QStringLiteral(
                "UniFi Protect cameras cannot be played in this version. Add the camera with its RTSP address instead.")));
        }
        const auto endpoint = co_await m_dependencies.uniFiProtect->streamEndpoint(camera, uniFiSystems);
        if (!endpoint)
            co_return std::unexpected(endpoint.error());
        logger().info(QStringLiteral("Creating RTSP live session from UniFi Protect camera=") + cameraID
                      + QStringLiteral(" streamURL=") + StreamAddressLog::text(endpoint->url) + QStringLiteral(" pinned=")
                      + booleanText(endpoint->serverCertificate.has_value()));
        const RtspSessionRequest request{endpoint->url.toString(QUrl::FullyEncoded), QString(), QString(),
                                         RtspRtpBehavior::uniFiProtect, endpoint->serverCertificate, camera.useSRTP,
                                         CameraTransportMode::tcp, kUDPMediaTimeout, acceptsAudioOnly};
        co_return MadeSession{m_dependencies.makeRtspSession(request)};
    }
    case CameraConnectionKind::rhombus: {
        if (!m_dependencies.rhombus || !m_dependencies.makeRhombusSession) {
            co_return std::unexpected(OrlentisError::unsupportedPlatform(
                QStringLiteral("Rhombus cameras cannot be played in this version.")));
        }
        const auto url = co_await m_dependencies.rhombus->streamURL(camera, std::nullopt);
        if (!url) {
            if (url.error().isCancelled())
                co_return std::unexpected(OrlentisError::streamingConnectionFailed(
                    QStringLiteral("The Rhombus organization changed while its camera was being opened. Try again.")));
            co_return std::unexpected(url.error().error());
        }
        // The raw stream link is a bearer credential: its path never reaches the log.
        logger().info(QStringLiteral("Creating Rhombus raw live session camera=") + cameraID + QStringLiteral(" streamURL=")
                      + RhombusRawVideoSession::loggedURL(*url));
        co_return MadeSession{m_dependencies.makeRhombusSession(*url)};
    }
    case CameraConnectionKind::attached: {
        if (!camera.attachedCamera) {
            co_return std::unexpected(OrlentisError::invalidConfiguration(
                QStringLiteral("The attached camera has no device reference. Select it again on its host device.")));
        }
        const auto hostDeviceID = m_dependencies.hostDeviceID();
        if (!hostDeviceID)
            co_return std::unexpected(hostDeviceID.error());
        auto session = m_dependencies.makeAttachedSession(*camera.attachedCamera, *hostDeviceID);
        if (!session)
            co_return std::unexpected(session.error());
        co_return MadeSession{std::move(*session)};
    }
    }
    co_return std::unexpected(OrlentisError::invalidConfiguration(QStringLiteral("Unknown camera kind.")));
}

} // namespace orlentis
