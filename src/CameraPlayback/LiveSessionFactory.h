#pragma once

#include "CameraRTSP/RtspRtpBehavior.h"
#include "LiveStreaming/LiveStreamSession.h"
#include "Models/CameraRecord.h"
#include "Models/CameraTransportMode.h"
#include "Models/OrlentisError.h"
#include "Models/UniFiProtectSystemRecord.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace orlentis {

class OnvifStreamRegistry;
class RhombusSessionRegistry;
class UniFiProtectSessionRegistry;

// Turns one camera record into the unstarted live source that plays it. It creates the session
// only: starting, stopping and consuming its events belong to the caller. Retries nothing and
// keeps nothing; every lookup error reaches the caller unchanged.
class LiveSessionFactory {
public:
    // The pointer travels wrapped: GCC 12 cannot instantiate a coroutine returning
    // std::expected of a bare smart pointer (its comparison operators recurse).
    struct MadeSession {
        std::shared_ptr<LiveStreamSession> session;
    };
    using SessionResult = std::expected<MadeSession, OrlentisError>;

    // How long an RTSP session waits for media over UDP before it falls back.
    static constexpr std::chrono::seconds kUDPMediaTimeout{4};
    // What playback says of an ONVIF address that answers, but not as an ONVIF device.
    static inline const QString kNotONVIFSentence =
        QStringLiteral("This address did not answer as an ONVIF camera. Check it in the camera's settings.");

    // Everything an RTSP session is created with.
    // Playback refuses an RTSP stream without video; the editor's preview opens it to report
    // its audio and the missing picture.
    enum class SessionUse { playback, preview };

    struct RtspSessionRequest {
        QString streamURL;
        QString username;
        QString password;
        RtspRtpBehavior rtpBehavior = RtspRtpBehavior::standard;
        std::optional<QByteArray> serverCertificate;
        bool requiresSRTP = false;
        CameraTransportMode transport = CameraTransportMode::tcp;
        std::chrono::milliseconds udpMediaTimeout = kUDPMediaTimeout;
        // An RTSP stream with audio and no usable video plays its audio (stream previews only).
        bool acceptsAudioOnly = false;

        bool operator==(const RtspSessionRequest&) const = default;
    };

    struct Dependencies {
        std::function<std::shared_ptr<LiveStreamSession>(const RtspSessionRequest&)> makeRtspSession;
        OnvifStreamRegistry* onvifStreams = nullptr;
        // Protect cameras resolve their RTSPS address and the console's certificate here.
        UniFiProtectSessionRegistry* uniFiProtect = nullptr;
        // Rhombus cameras resolve their raw stream address here and play it over HTTP(S).
        RhombusSessionRegistry* rhombus = nullptr;
        std::function<std::shared_ptr<LiveStreamSession>(const QUrl&)> makeRhombusSession;
        // This device's identifier, which attached-camera records name as their host.
        std::function<std::expected<QString, OrlentisError>()> hostDeviceID;
        std::function<std::expected<std::shared_ptr<LiveStreamSession>, OrlentisError>(
            const AttachedCameraReference&, const QString& hostDeviceID)>
            makeAttachedSession;
    };

    explicit LiveSessionFactory(Dependencies dependencies);

    // The real sessions, the shared ONVIF registry and this device's identifier.
    static Dependencies standardDependencies();
    // The identifier source of standardDependencies; installed once by the application.
    static void setHostDeviceIDProvider(std::function<std::expected<QString, OrlentisError>()> provider);

    // The process-wide factory over standardDependencies().
    static QCoro::Task<SessionResult> makeSession(CameraRecord camera, QList<UniFiProtectSystemRecord> uniFiSystems,
                                                  SessionUse use = SessionUse::playback);

    QCoro::Task<SessionResult> make(CameraRecord camera, QList<UniFiProtectSystemRecord> uniFiSystems,
                                    SessionUse use = SessionUse::playback) const;

private:
    Dependencies m_dependencies;
};

} // namespace orlentis
