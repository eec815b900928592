#include "CameraPlayback/CameraStreamProbeJob.h"

#include "CameraONVIF/OnvifClient.h"

namespace orlentis {

CameraStreamProbeJob CameraStreamProbeJob::onvifProfile(QString profileToken, std::shared_ptr<OnvifClient> client,
                                                        QUrl mediaURL, QString username, QString password,
                                                        MakeRtspSession makeRtspSession)
{
    if (!makeRtspSession)
        makeRtspSession = LiveSessionFactory::standardDependencies().makeRtspSession;
    CameraStreamProbeJob job;
    job.key = profileToken;
    job.open = [profileToken, client, mediaURL, username, password,
                makeRtspSession]() -> QCoro::Task<OpenResult> {
        auto streamURL = co_await client->getStreamURI(mediaURL, profileToken);
        if (!streamURL)
            co_return std::unexpected(streamURL.error());
        // The client already moves an address on another host onto the device's own; checked
        // again here because the credentials go with it.
        if (streamURL->host().compare(client->endpoint().host(), Qt::CaseInsensitive) != 0) {
            co_return std::unexpected(OrlentisError::failed(
                QStringLiteral("The camera gave a stream address on another host.")));
        }
        LiveSessionFactory::RtspSessionRequest request;
        request.streamURL = streamURL->toString();
        request.username = username;
        request.password = password;
        request.acceptsAudioOnly = true;
        auto session = makeRtspSession(request);
        if (!session)
            co_return std::unexpected(OrlentisError::failed(QStringLiteral("The stream could not be opened.")));
        co_return CameraStreamProbeSource{std::move(session), *streamURL};
    };
    return job;
}

CameraStreamProbeJob CameraStreamProbeJob::camera(CameraRecord camera, QString key,
                                                  QList<UniFiProtectSystemRecord> uniFiSystems, MakeSession makeSession)
{
    if (!makeSession) {
        makeSession = [](CameraRecord record, QList<UniFiProtectSystemRecord> systems) {
            return LiveSessionFactory::makeSession(std::move(record), std::move(systems),
                                                   LiveSessionFactory::SessionUse::preview);
        };
    }
    CameraStreamProbeJob job;
    job.key = std::move(key);
    job.open = [camera = std::move(camera), uniFiSystems = std::move(uniFiSystems),
                makeSession]() -> QCoro::Task<OpenResult> {
        auto made = co_await makeSession(camera, uniFiSystems);
        if (!made)
            co_return std::unexpected(made.error());
        co_return CameraStreamProbeSource{made->session, std::nullopt};
    };
    return job;
}

} // namespace orlentis
