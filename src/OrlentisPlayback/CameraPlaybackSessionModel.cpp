#include "OrlentisPlayback/CameraPlaybackSessionModel.h"
#include "NimbraCore/ProcessWide.h"
#include "OrlentisPlayback/LiveCameraCaptureController.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraPersistence/UniFiProtectSystemCatalog.h"
#include "Models/ManagedFeatureGate.h"

#include <QCoro/QCoroSignal>

#include <cmath>
#include <vector>

namespace orlentis {

namespace {

constexpr double kLargestVideoSide = 32768;

// The process-wide registry; it never keeps a session model alive.
std::vector<QPointer<CameraPlaybackSessionModel>>& liveSessions()
{
    static nimbra::ProcessWide<std::vector<QPointer<CameraPlaybackSessionModel>>> sessions;
    return *sessions;
}

// The one termination: later stopAll() calls wait for its end.
class Termination : public QObject {
    Q_OBJECT
public:
    bool finished = false;
Q_SIGNALS:
    void didFinish();
};

Termination*& termination()
{
    static nimbra::ProcessWide<Termination*> value;
    return *value;
}

bool& applicationBackgrounded()
{
    static nimbra::ProcessWide<bool> value;
    return *value;
}

} // namespace

CameraPlaybackSessionModel::Environment CameraPlaybackSessionModel::Environment::standard(UniFiProtectSystemCatalog* uniFiSystems)
{
    QPointer<UniFiProtectSystemCatalog> catalog(uniFiSystems);
    Environment environment;
    const auto systems = [catalog] { return catalog ? catalog->systems() : QList<UniFiProtectSystemRecord>(); };
    environment.playback = LivePlaybackViewModel::standardDependencies(OfflineDefaultsStore::shared(), systems);
    environment.ptz.uniFiSystems = systems;
    environment.ptz.preferencesStore = OfflineDefaultsStore::shared();
    environment.makeCapture = [](const CameraRecord& camera) -> std::shared_ptr<CameraCaptureController> {
        return std::make_shared<LiveCameraCaptureController>(camera.name);
    };
    return environment;
}

CameraPlaybackSessionModel::CameraPlaybackSessionModel(QUuid id, CameraRecord camera, std::optional<CameraOrientation> orientation,
                                                       CameraCatalog* cameraCatalog, UniFiProtectSystemCatalog* uniFiSystemCatalog,
                                                       QObject* parent)
    : CameraPlaybackSessionModel(id, camera, orientation, cameraCatalog ? cameraCatalog->videoAspectRatio(camera.id) : 16.0 / 9.0,
                                 Environment::standard(uniFiSystemCatalog), parent)
{
}

CameraPlaybackSessionModel::CameraPlaybackSessionModel(QUuid id, CameraRecord camera, std::optional<CameraOrientation> orientation,
                                                       double initialAspectRatio, Environment environment, QObject* parent)
    : QObject(parent)
    , m_id(id)
    , m_camera(std::move(camera))
    , m_environment(std::move(environment))
{
    m_capture = m_environment.makeCapture ? m_environment.makeCapture(m_camera) : CameraCaptureController::makeInactive(m_camera.name);
    // A controller that records is also the capture side of the playback it controls.
    if (auto recording = std::dynamic_pointer_cast<PlaybackCaptureController>(m_capture))
        m_environment.playback.capture = std::move(recording);
    m_playback = std::make_unique<LivePlaybackViewModel>(m_camera, initialAspectRatio, m_environment.playback);
    m_orientation = orientation.value_or(m_camera.orientation);
    auto ptzDependencies = m_environment.ptz;
    if (m_environment.permits && !ptzDependencies.permits)
        ptzDependencies.permits = [permits = m_environment.permits] { return permits(ManagedFeature::ptz); };
    m_ptz = std::make_unique<CameraPTZController>(m_camera, m_orientation, std::move(ptzDependencies));
    m_sourceAspectRatio = initialAspectRatio;
    m_status = m_playback->status();
    m_errorMessage = m_playback->errorMessage();
    m_currentIssue = m_playback->currentIssue();
    m_audioPlaybackEnabled = m_playback->audioPlaybackEnabled();
    m_hasReceivedVideoFrame = m_playback->hasReceivedVideoFrame();

    auto& sessions = liveSessions();
    std::erase_if(sessions, [](const QPointer<CameraPlaybackSessionModel>& entry) { return entry.isNull(); });
    sessions.emplace_back(this);
    if (applicationBackgrounded())
        applyBackground(true);

    // Queued: the mirrors follow on the main thread after the playback's own change finished.
    auto* playback = m_playback.get();
    const auto queued = Qt::QueuedConnection;
    connect(playback, &LivePlaybackViewModel::videoAspectRatioChanged, this, [this] {
        m_sourceAspectRatio = m_playback->videoAspectRatio();
        Q_EMIT changed();
    }, queued);
    connect(playback, &LivePlaybackViewModel::videoDimensionsChanged, this, [this] {
        const auto size = m_playback->videoDimensions();
        if (size && isReportableVideoSize(*size) && m_videoDimensionsChanged)
            m_videoDimensionsChanged(m_camera.id, *size);
    }, queued);
    for (auto signal : {&LivePlaybackViewModel::statusChanged, &LivePlaybackViewModel::errorMessageChanged,
                        &LivePlaybackViewModel::currentIssueChanged, &LivePlaybackViewModel::audioPlaybackEnabledChanged,
                        &LivePlaybackViewModel::hasReceivedVideoFrameChanged, &LivePlaybackViewModel::soundChanged})
        connect(playback, signal, this, &CameraPlaybackSessionModel::mirror, queued);
    connect(m_ptz.get(), &CameraPTZController::changed, this, &CameraPlaybackSessionModel::changed);
}

CameraPlaybackSessionModel::~CameraPlaybackSessionModel() = default;

void CameraPlaybackSessionModel::mirror()
{
    m_status = m_playback->status();
    m_errorMessage = m_playback->errorMessage();
    m_currentIssue = m_playback->currentIssue();
    m_audioPlaybackEnabled = m_playback->audioPlaybackEnabled();
    m_hasReceivedVideoFrame = m_playback->hasReceivedVideoFrame();
    Q_EMIT changed();
}

void CameraPlaybackSessionModel::setVideoDimensionsChanged(std::function<void(QUuid, QSizeF)> callback)
{
    m_videoDimensionsChanged = std::move(callback);
    const auto size = m_playback->videoDimensions();
    if (size && isReportableVideoSize(*size) && m_videoDimensionsChanged)
        m_videoDimensionsChanged(m_camera.id, *size);
}

bool CameraPlaybackSessionModel::isReportableVideoSize(const QSizeF& size)
{
    const auto fits = [](double side) { return std::isfinite(side) && side >= 1 && side <= kLargestVideoSide; };
    return fits(size.width()) && fits(size.height());
}

void CameraPlaybackSessionModel::setOrientation(const CameraOrientation& orientation)
{
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    m_ptz->setOrientation(orientation);
    Q_EMIT changed();
}

void CameraPlaybackSessionModel::orientationSaved(const std::expected<void, StoreError>& result,
                                                  const CameraOrientation& stored)
{
    if (result) {
        m_playback->setSettingError(std::nullopt);
        return;
    }
    setOrientation(stored);
    m_playback->setSettingError(result.error().sentence(QStringLiteral("The orientation")));
}

void CameraPlaybackSessionModel::ptzSpeedsSaved(const std::expected<void, StoreError>& result, const PTZSpeeds& stored)
{
    if (result) {
        m_ptz->setSaveError(std::nullopt);
        return;
    }
    m_ptz->setSpeeds(stored);
    m_ptz->setSaveError(result.error().sentence(QStringLiteral("The PTZ speeds")));
}

void CameraPlaybackSessionModel::setVisible(bool visible)
{
    if (visible == m_isVisible)
        return;
    m_isVisible = visible;
    Q_EMIT changed();
}

double CameraPlaybackSessionModel::displayAspectRatio(double sourceAspectRatio, const CameraOrientation& orientation)
{
    const double ratio = std::isfinite(sourceAspectRatio) && sourceAspectRatio > 0 ? sourceAspectRatio : 16.0 / 9.0;
    return orientation.quarterTurns % 2 != 0 ? 1.0 / ratio : ratio;
}

void CameraPlaybackSessionModel::start()
{
    if (isTerminating() || m_didStart)
        return;
    m_didStart = true;
    m_playback->start();
}

void CameraPlaybackSessionModel::stop(bool immediate, const QString& reason)
{
    m_didStop = true;
    m_ptz->stop();
    m_playback->stop(immediate, reason);
}

void CameraPlaybackSessionModel::update(const CameraRecord& camera)
{
    if (camera.id != m_camera.id || camera.hasSamePlaybackConnection(m_camera))
        return;
    m_camera = camera;
    m_playback->replaceConnection(camera);
    m_ptz->use(camera);
}

bool CameraPlaybackSessionModel::permits(ManagedFeature feature) const
{
    return m_environment.permits ? m_environment.permits(feature) : ManagedFeatureGate::shared().permits(feature);
}

void CameraPlaybackSessionModel::applyManagedPolicy()
{
    if (!permits(ManagedFeature::capture))
        m_capture->stopRecording(QStringLiteral("capture disabled"));
    m_ptz->applyManagedPolicy();
    if (!permits(ManagedFeature::audio))
        m_playback->setAudioPlaybackEnabled(false);
}

bool CameraPlaybackSessionModel::isTerminating()
{
    return termination() != nullptr;
}

QCoro::Task<> CameraPlaybackSessionModel::stopAll()
{
    if (auto* running = termination()) {
        if (!running->finished)
            co_await qCoro(running, &Termination::didFinish);
        co_return;
    }
    // Kept for the life of the process: the flag it stands for is never cleared.
    auto* current = new Termination;
    termination() = current;
    std::vector<QCoro::Task<>> stops;
    for (const auto& session : liveSessions()) {
        if (session)
            stops.push_back(session->m_playback->stopForTermination());
    }
    for (auto& stop : stops)
        co_await stop;
    current->finished = true;
    Q_EMIT current->didFinish();
}

void CameraPlaybackSessionModel::resetTerminationForTesting()
{
    if (auto* current = termination(); current && current->finished) {
        delete current;
        termination() = nullptr;
    }
}

void CameraPlaybackSessionModel::setApplicationBackgrounded(bool backgrounded)
{
    if (applicationBackgrounded() == backgrounded)
        return;
    applicationBackgrounded() = backgrounded;
    for (const auto& session : liveSessions()) {
        if (session)
            session->applyBackground(backgrounded);
    }
}

void CameraPlaybackSessionModel::applyBackground(bool backgrounded)
{
    const auto& capture = m_environment.playback.capture;
    if (!capture)
        return;
    if (backgrounded)
        capture->stopForBackground();
    else
        capture->resumeFromBackground();
}

bool CameraPlaybackSessionModel::hasActiveStreaming()
{
    for (const auto& session : liveSessions()) {
        if (!session || !session->m_didStart)
            continue;
        const auto kind = session->m_status.kind;
        if (kind == LiveStreamStatus::Kind::connecting || kind == LiveStreamStatus::Kind::streaming)
            return true;
    }
    return false;
}

} // namespace orlentis

#include "CameraPlaybackSessionModel.moc"
