#pragma once

#include "CameraPlayback/LiveSessionFactory.h"
#include "LiveStreaming/LiveAudioFormat.h"
#include "LiveStreaming/LiveStreamSession.h"
#include "LiveStreaming/LiveVideoFormat.h"
#include "Models/CameraRecord.h"
#include "Models/CameraSnapshot.h"
#include "Models/OrlentisError.h"
#include "Models/UniFiProtectSystemRecord.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace orlentis {

class OnvifClient;

// What opening a probe job gives: the unstarted session and, where the job knows it, the address.
struct CameraStreamProbeSource {
    std::shared_ptr<LiveStreamSession> session;
    std::optional<QUrl> streamURL;
};

// What one probe of a candidate stream found; every outcome, failures included, is one of these.
struct CameraStreamProbeResult {
    std::optional<QUrl> streamURL;
    std::optional<LiveVideoFormat> videoFormat;
    std::optional<LiveAudioFormat> audioFormat;
    std::optional<CameraSnapshot> snapshot; // one JPEG
    std::optional<QString> error;           // why no picture was taken
};

// One candidate stream of the camera editor. `open` creates the session without starting it; the
// probe starts, reads and stops it. `open` runs on the main thread and may outlive the probe that
// gave up on it: it must own what it uses (the probe keeps a copy of the function until it ends).
struct CameraStreamProbeJob {
    using OpenResult = std::expected<CameraStreamProbeSource, OrlentisError>;
    using MakeRtspSession = std::function<std::shared_ptr<LiveStreamSession>(const LiveSessionFactory::RtspSessionRequest&)>;
    using MakeSession = std::function<QCoro::Task<LiveSessionFactory::SessionResult>(
        CameraRecord camera, QList<UniFiProtectSystemRecord> uniFiSystems)>;

    QString key;
    std::function<QCoro::Task<OpenResult>()> open;

    // A media profile of an ONVIF device: its stream address, asked of the device, is opened over
    // RTSP with the typed credentials (audio-only streams too), and only on the device service's
    // own host (the client moves an address naming another host onto it; a job never sends the
    // credentials elsewhere). An empty `makeRtspSession` makes the real RTSP session.
    static CameraStreamProbeJob onvifProfile(QString profileToken, std::shared_ptr<OnvifClient> client, QUrl mediaURL,
                                             QString username, QString password, MakeRtspSession makeRtspSession = {});
    // A camera record as the playback would open it, except that a stream with audio and no
    // video opens too (the probe then reports the missing picture). An empty `makeSession` is the
    // process-wide LiveSessionFactory.
    static CameraStreamProbeJob camera(CameraRecord camera, QString key, QList<UniFiProtectSystemRecord> uniFiSystems,
                                       MakeSession makeSession = {});
};

} // namespace orlentis
