// RtspSessionEngine: its construction, the negotiated transport, and how the stream's address is logged.
#include "CameraRTSP/RtspSessionEngine.h"

#include "CameraRTSP/RtspResource.h"
#include "CameraRTSP/RtspSessionEngineInternal.h"

namespace orlentis {

using rtspSession::word;

namespace {

constexpr std::chrono::seconds kPunchInterval{5};

} // namespace

RtspSessionEngine::RtspSessionEngine(RtspSessionConfiguration configuration,
                                     std::shared_ptr<LivePayloadDelivery> delivery)
    : m_delivery(std::move(delivery))
    , m_streamURLText(configuration.streamURL)
    , m_streamURL(nimbra::UrlComponents::parse(configuration.streamURL).value_or(nimbra::UrlComponents()))
    , m_rtpBehavior(configuration.rtpBehavior)
    , m_serverCertificate(configuration.serverCertificate)
    , m_transport(configuration.transport)
    , m_udpMediaTimeout(configuration.udpMediaTimeout)
    , m_requestTimeout(configuration.requestTimeout)
    , m_acceptsAudioOnly(configuration.acceptsAudioOnly)
    // Parented so that they move to the media thread with the engine.
    , m_keepAliveTimer(this)
    , m_udpPunchTimer(this)
    , m_udpMediaWaitTimer(this)
{
    m_keepAliveTimer.setSingleShot(true);
    connect(&m_keepAliveTimer, &QTimer::timeout, this, [this] {
        if (m_keepAliveWake)
            std::exchange(m_keepAliveWake, std::nullopt)->resolve(true);
    });
    m_username = !configuration.username.isEmpty() ? configuration.username : m_streamURL.user().value_or(QString());
    m_password = !configuration.password.isEmpty() ? configuration.password
                                                   : m_streamURL.password().value_or(QString());
    m_requiresSRTP = configuration.requiresSRTP;
    if (!m_requiresSRTP) {
        for (const auto& item : m_streamURL.queryItems().value_or(QList<nimbra::UrlComponents::QueryItem>())) {
            if (item.name.compare(u"enableSrtp", Qt::CaseInsensitive) == 0)
                m_requiresSRTP = true;
        }
    }
    m_resource = resourceOfStream();
    m_udpPunchTimer.setInterval(kPunchInterval);
    m_udpMediaWaitTimer.setSingleShot(true);
    m_log.debug(QStringLiteral("Created RTSP session url=%1 usernamePresent=%2 passwordPresent=%3 rtpBehavior=%4 transport=%5")
                    .arg(redactedURL(), word(!m_username.isEmpty()), word(!m_password.isEmpty()),
                         description(m_rtpBehavior), rawValue(m_transport)));
}

RtspSessionEngine::~RtspSessionEngine()
{
    m_log.info(QStringLiteral("RTSP session deinit url=%1 snapshot=%2").arg(redactedURL(), cleanupSnapshot(m_keepAliveRunning)));
    release();
}

std::optional<CameraTransportMode> RtspSessionEngine::negotiatedTransport() const
{
    const int mode = m_negotiatedTransportMode.load();
    if (mode < 0)
        return std::nullopt;
    return static_cast<CameraTransportMode>(mode);
}

// A stream's path may itself be the key to the camera (a Protect alias, a link a service handed
// out), and the engine cannot tell which paths are, so every line names scheme://host:port only.
QString RtspSessionEngine::redactedURL() const
{
    return RtspResource::withoutPath(m_streamURLText);
}

QString RtspSessionEngine::loggedResource(const QString& resource) const
{
    return RtspResource::withoutPath(resource);
}

QString RtspSessionEngine::loggedText(QString text) const
{
    const QString& path = m_streamURL.percentEncodedPath;
    if (path.size() > 1)
        text.replace(path, QStringLiteral("/[redacted]"));
    return text;
}

QString RtspSessionEngine::resourceOfStream() const
{
    return RtspResource::string(m_streamURL).value_or(m_streamURLText);
}

} // namespace orlentis
