// LivePlaybackViewModel's core: construction, the published state, the display and the audio and presentation controls.
#include "CameraPlayback/LivePlaybackViewModel.h"

#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/LibraryKeys.h"
#include "CameraPlayback/LivePlaybackViewModelInternal.h"
#include "CameraPlayback/OnvifStreamRegistry.h"
#include "CameraProtect/UniFiProtectSessionRegistry.h"
#include "CameraSupport/AppLog.h"
#include "LiveStreaming/LiveApplicationAudioSession.h"
#include "Models/ManagedFeatureGate.h"
#include "NimbraCore/UuidText.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace orlentis {

using namespace livePlayback;

namespace {

double clampedVolume(double volume)
{
    if (!std::isfinite(volume))
        return 1.0;
    return std::clamp(volume, 0.0, 1.0);
}

QCoro::Task<> finishCaptureInBackground(std::shared_ptr<PlaybackCaptureController> capture)
{
    co_await capture->stopAndWait();
}

LivePlaybackViewModel::Schedule qtSchedule()
{
    return [](std::chrono::nanoseconds delay, std::function<void()> work) -> std::function<void()> {
        auto* timer = new QTimer();
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, work = std::move(work)] {
            timer->deleteLater();
            work();
        });
        timer->start(std::chrono::duration_cast<std::chrono::milliseconds>(delay));
        QPointer<QTimer> guarded(timer);
        return [guarded] {
            if (guarded) {
                guarded->stop();
                guarded->deleteLater();
            }
        };
    };
}

} // namespace

LivePlaybackViewModel::Dependencies LivePlaybackViewModel::standardDependencies(
    std::shared_ptr<OfflineDefaultsStore> preferencesStore, std::function<QList<UniFiProtectSystemRecord>()> uniFiSystems)
{
    Dependencies dependencies;
    dependencies.makeSession = [](CameraRecord camera, QList<UniFiProtectSystemRecord> systems) {
        return LiveSessionFactory::makeSession(std::move(camera), std::move(systems));
    };
    dependencies.audioOutput = LivePlaybackAudioOutput::makeStandard();
    dependencies.capture = PlaybackCaptureController::makeInactive();
    dependencies.preferencesStore = std::move(preferencesStore);
    dependencies.uniFiSystems = std::move(uniFiSystems);
    dependencies.onvifStreams = &OnvifStreamRegistry::shared();
    dependencies.uniFiProtect = &UniFiProtectSessionRegistry::shared();
    dependencies.clock = nimbra::MonotonicClock::system();
    dependencies.schedule = qtSchedule();
    dependencies.scheduleHealth = qtSchedule();
    dependencies.audioPermitted = [] { return ManagedFeatureGate::shared().permits(ManagedFeature::audio); };
    dependencies.resumeApplicationAudio = [] { LiveApplicationAudioSession::resumePlaybackByUser(); };
    return dependencies;
}

LivePlaybackViewModel::LivePlaybackViewModel(CameraRecord camera, double initialAspectRatio, Dependencies dependencies,
                                             QObject* parent)
    : QObject(parent)
    , m_dependencies(std::move(dependencies))
    , m_audioActivity(std::make_shared<LiveAudioActivityMonitor>())
    , m_camera(std::move(camera))
    , m_lifecycleCameraID(m_camera.id)
    , m_relay(std::make_shared<MainThreadRelay>(this))
{
    if (!m_dependencies.clock)
        m_dependencies.clock = nimbra::MonotonicClock::system();
    if (!m_dependencies.schedule)
        m_dependencies.schedule = qtSchedule();
    if (!m_dependencies.scheduleHealth)
        m_dependencies.scheduleHealth = qtSchedule();
    if (!m_dependencies.capture)
        m_dependencies.capture = PlaybackCaptureController::makeInactive();

    m_videoAspectRatio = std::isfinite(initialAspectRatio) && initialAspectRatio > 0 ? initialAspectRatio : 16.0 / 9.0;

    if (m_dependencies.takesSnapshots) {
        auto cache = m_snapshotCache;
        const QUuid cameraID = m_camera.id;
        m_snapshotter = LiveVideoSnapshotter::make([cache, cameraID](const CameraSnapshot& snapshot) {
            {
                std::lock_guard guard(cache->mutex);
                cache->value = snapshot;
            }
            CameraSnapshotStore::shared().save(snapshot, cameraID);
        });
    }

    if (m_dependencies.preferencesStore) {
        m_audioHistogramEnabled =
            m_dependencies.preferencesStore->valueSynchronously(LibraryKeys::audioHistogramEnabled(m_camera.id));
        m_audioVolume = clampedVolume(m_dependencies.preferencesStore->valueSynchronously(LibraryKeys::audioVolume(m_camera.id)));
    }
    m_audioActivity->setEnabled(m_audioHistogramEnabled);
    m_dependencies.audioOutput->setVolume(float(m_audioVolume));

    std::weak_ptr<MainThreadRelay> relay = m_relay;
    m_dependencies.audioOutput->setEventHandler([relay](const LiveAudioPlaybackSinkEvent& event, std::int64_t sessionID) {
        if (auto target = relay.lock()) {
            target->post([event, sessionID](LivePlaybackViewModel& viewModel) {
                if (viewModel.isCurrent(sessionID))
                    viewModel.handleAudioOutputEvent(event);
            });
        }
    });
    // Queued: the list is read inside another camera's session start, which must finish first.
    if (m_dependencies.uniFiProtect) {
        connect(m_dependencies.uniFiProtect->listedCameras(), &UniFiProtectListedCameras::listed, this,
                &LivePlaybackViewModel::handleProtectCamerasListed, Qt::QueuedConnection);
    }
}

LivePlaybackViewModel::~LivePlaybackViewModel()
{
    const QString reason = QStringLiteral("playback view model deinit");
    m_relay->clear();
    m_dependencies.audioOutput->setEventHandler({});
    m_audioActivity->endSession();
    if (m_snapshotter)
        m_snapshotter->stop();
    if (m_eventTask)
        m_eventTask->cancelled = true;
    cancelRecovery();
    cancelHealthMonitor();
    {
        std::lock_guard guard(m_lifecycleState->mutex);
        ++m_lifecycleState->generation;
    }
    {
        std::lock_guard guard(m_renderTarget->lock());
        m_renderTarget->reset(reason);
    }
    m_dependencies.audioOutput->endSession(reason);
    // A recording in progress is closed properly rather than cut off with its session.
    m_dependencies.capture->endStream(kCameraStreamStopped);
    finishCaptureInBackground(m_dependencies.capture);
    if (m_session)
        m_session->cancelImmediately(reason);
    stopInBackground(std::move(m_session));
    nimbra::NimbraLogger(QStringLiteral("Playback"))
        .info(QStringLiteral("Playback view model deinit camera=") + nimbra::uuidText(m_lifecycleCameraID));
}

std::optional<CameraSnapshot> LivePlaybackViewModel::latestSnapshot() const
{
    std::lock_guard guard(m_snapshotCache->mutex);
    return m_snapshotCache->value;
}

// MARK: publishing

void LivePlaybackViewModel::setStatus(LiveStreamStatus status)
{
    if (m_status == status)
        return;
    m_status = std::move(status);
    Q_EMIT statusChanged();
}

void LivePlaybackViewModel::setErrorMessage(std::optional<QString> message, std::optional<QString> detail)
{
    if (!message)
        detail.reset();
    if (m_errorMessage == message && m_errorDetail == detail)
        return;
    m_errorMessage = std::move(message);
    m_errorDetail = std::move(detail);
    Q_EMIT errorMessageChanged();
}

void LivePlaybackViewModel::setCurrentIssue(std::optional<LivePlaybackIssue> issue)
{
    if (m_currentIssue == issue)
        return;
    m_currentIssue = std::move(issue);
    Q_EMIT currentIssueChanged();
}

void LivePlaybackViewModel::setHasReceivedVideoFrame(bool received)
{
    if (m_hasReceivedVideoFrame == received)
        return;
    m_hasReceivedVideoFrame = received;
    Q_EMIT hasReceivedVideoFrameChanged();
}

LivePlaybackIssueKind LivePlaybackViewModel::connectionIssueKind() const
{
    return m_camera.kind == CameraConnectionKind::attached ? LivePlaybackIssueKind::camera
                                                           : LivePlaybackIssueKind::network;
}

void LivePlaybackViewModel::advanceGeneration()
{
    ++m_playbackGeneration;
    std::lock_guard guard(m_lifecycleState->mutex);
    m_lifecycleState->generation = m_playbackGeneration;
}

// MARK: display

void LivePlaybackViewModel::requestOnvifKeyFrame(const QString& reason)
{
    if (m_camera.kind != CameraConnectionKind::onvif || m_status.kind != LiveStreamStatus::Kind::streaming
        || !m_dependencies.onvifStreams) {
        return;
    }
    m_dependencies.onvifStreams->requestKeyFrame(m_camera, reason);
}

void LivePlaybackViewModel::attachRenderer(std::shared_ptr<LivePlaybackRenderer> renderer)
{
    m_attachedRenderer = renderer;
    const bool reconfigured = m_renderTarget->attach(std::move(renderer));
    m_logger.debug(QStringLiteral("Attached live video display view camera=") + nimbra::uuidText(m_camera.id));
    if (m_videoPresentationActive) {
        if (reconfigured)
            requestOnvifKeyFrame(QStringLiteral("display attached"));
    } else {
        std::lock_guard guard(m_renderTarget->lock());
        m_renderTarget->deactivate(QStringLiteral("presentation inactive"));
    }
}

void LivePlaybackViewModel::detachRenderer(const std::shared_ptr<LivePlaybackRenderer>& renderer)
{
    if (m_attachedRenderer == renderer)
        m_attachedRenderer.reset();
    {
        std::lock_guard guard(m_renderTarget->lock());
        m_renderTarget->detach(renderer);
    }
    m_logger.debug(QStringLiteral("Detached live video display view camera=") + nimbra::uuidText(m_camera.id));
}

// MARK: audio controls and presentation

void LivePlaybackViewModel::setAudioPlaybackEnabled(bool enabled)
{
    const bool effective = enabled && (!m_dependencies.audioPermitted || m_dependencies.audioPermitted());
    if (effective == m_audioPlaybackEnabled)
        return;
    m_audioPlaybackEnabled = effective;
    Q_EMIT audioPlaybackEnabledChanged();
    m_logger.info(QStringLiteral("Playback local audio sink changed camera=") + nimbra::uuidText(m_camera.id)
                  + QStringLiteral(" audioPlaybackEnabled=") + booleanText(effective));
    if (effective && m_dependencies.resumeApplicationAudio)
        m_dependencies.resumeApplicationAudio();
    // An audio problem ends with the audio: nothing is left recovering.
    if (!effective && m_currentIssue && m_currentIssue->kind == LivePlaybackIssueKind::audio)
        resolveCurrentIssue(QStringLiteral("audio disabled"));
    if (auto configured = m_dependencies.audioOutput->setAudioPlaybackEnabled(effective); !configured) {
        publishRecoverableIssue(LivePlaybackIssueKind::audio, configured.error().errorDescription(),
                                QStringLiteral("Local audio playback could not be configured. Video streaming remains active."));
    }
    if (m_presentationMode != LivePlaybackPresentationMode::foreground)
        setBackgrounded(true, m_backgroundAudioAllowed, m_backgroundPictureInPicture);
}

void LivePlaybackViewModel::setAudioVolume(double volume)
{
    const double clamped = clampedVolume(volume);
    if (clamped == m_audioVolume)
        return;
    // Saved first: a volume whose save failed is not kept, so the slider shows what is stored.
    if (m_dependencies.preferencesStore) {
        if (auto saved = m_dependencies.preferencesStore->setSynchronously(clamped, LibraryKeys::audioVolume(m_camera.id));
            !saved) {
            m_logger.error(QStringLiteral("Audio volume preference could not be saved camera=") + nimbra::uuidText(m_camera.id)
                           + QStringLiteral(": ") + AppLog::describe(saved.error()));
            setSettingError(saved.error().sentence(QStringLiteral("The volume")));
            Q_EMIT audioVolumeChanged();
            return;
        }
    }
    setSettingError(std::nullopt);
    m_audioVolume = clamped;
    Q_EMIT audioVolumeChanged();
    m_dependencies.audioOutput->setVolume(float(clamped));
}

void LivePlaybackViewModel::setAudioHistogramEnabled(bool enabled)
{
    if (m_dependencies.preferencesStore) {
        if (auto saved = m_dependencies.preferencesStore->setSynchronously(enabled, LibraryKeys::audioHistogramEnabled(m_camera.id));
            !saved) {
            m_logger.error(QStringLiteral("Audio histogram preference could not be saved camera=") + nimbra::uuidText(m_camera.id)
                           + QStringLiteral(": ") + AppLog::describe(saved.error()));
            setSettingError(saved.error().sentence(QStringLiteral("The audio histogram"),
                                                   enabled ? QStringLiteral("could not be turned on")
                                                           : QStringLiteral("could not be turned off")));
            Q_EMIT audioHistogramEnabledChanged();
            return;
        }
    }
    setSettingError(std::nullopt);
    m_audioHistogramEnabled = enabled;
    Q_EMIT audioHistogramEnabledChanged();
    m_audioActivity->setEnabled(enabled);
}

void LivePlaybackViewModel::setSettingError(std::optional<QString> error)
{
    if (error == m_settingError)
        return;
    m_settingError = std::move(error);
    Q_EMIT settingErrorChanged();
}

void LivePlaybackViewModel::setBackgrounded(bool backgrounded, bool backgroundAudioEnabled, bool pictureInPicture)
{
    m_backgroundAudioAllowed = backgroundAudioEnabled;
    m_backgroundPictureInPicture = pictureInPicture;
    const auto mode = backgrounded ? backgroundMode(m_audioPlaybackEnabled, backgroundAudioEnabled,
                                                    supportsBackgroundAudio(m_camera.kind), pictureInPicture)
                                   : LivePlaybackPresentationMode::foreground;
    if (mode == m_presentationMode)
        return;
    const auto previous = m_presentationMode;
    m_presentationMode = mode;
    Q_EMIT presentationModeChanged();
    if (m_snapshotter)
        m_snapshotter->setSuspended(backgrounded);
    if (backgrounded)
        m_dependencies.capture->stopForBackground();
    else
        m_dependencies.capture->resumeFromBackground();

    bool video = false;
    bool audio = false;
    switch (mode) {
    case LivePlaybackPresentationMode::foreground: video = audio = m_visibleInForeground; break;
    case LivePlaybackPresentationMode::backgroundAudio: audio = true; break;
    case LivePlaybackPresentationMode::pictureInPicture: video = true; break;
    case LivePlaybackPresentationMode::suspended: break;
    }
    const QString reason = QStringLiteral("playback mode ") + rawValue(mode);
    setVideoPresentationActive(video, reason);
    setAudioPresentationActive(audio, reason);
    m_audioActivity->setPresentationActive(mode == LivePlaybackPresentationMode::foreground ? m_visibleInForeground : false);

    if (mode == LivePlaybackPresentationMode::suspended) {
        cancelRecovery();
        cancelHealthMonitor();
        teardownSession(QStringLiteral("background playback disabled"), true);
        setStatus(LiveStreamStatus::stopped());
        return;
    }
    if (previous == LivePlaybackPresentationMode::suspended || (!m_session && !m_eventTask && !m_cancelRecovery && !m_errorMessage))
        start();
}

void LivePlaybackViewModel::setPresentationActive(bool active)
{
    m_visibleInForeground = active;
    if (m_presentationMode != LivePlaybackPresentationMode::foreground)
        return;
    setVideoPresentationActive(active, QStringLiteral("presentation changed"), kHiddenDecodeGrace);
    setAudioPresentationActive(active, active ? QStringLiteral("presentation active") : QStringLiteral("presentation inactive"));
}

void LivePlaybackViewModel::setVideoPresentationActive(bool active, const QString& reason,
                                                       std::optional<std::chrono::nanoseconds> grace)
{
    if (active == m_videoPresentationActive)
        return;
    m_videoPresentationActive = active;
    m_audioActivity->setPresentationActive(active);
    const double graceSeconds = grace ? double(std::chrono::duration_cast<std::chrono::seconds>(*grace).count()) : 0.0;
    m_logger.info(QStringLiteral("Playback video presentation changed camera=") + nimbra::uuidText(m_camera.id)
                  + QStringLiteral(" active=") + booleanText(active) + QStringLiteral(" reason=") + reason
                  + QStringLiteral(" graceSeconds=") + QString::number(graceSeconds, 'f', 1));
    bool reconfigured = false;
    {
        std::lock_guard guard(m_renderTarget->lock());
        reconfigured = m_renderTarget->setVideoPresentationActive(active, grace, reason);
    }
    if (reconfigured)
        requestOnvifKeyFrame(reason);
}

void LivePlaybackViewModel::setAudioPresentationActive(bool active, const QString& reason)
{
    if (auto changed = m_dependencies.audioOutput->setPresentationActive(active, reason); !changed) {
        publishRecoverableIssue(LivePlaybackIssueKind::audio, changed.error().errorDescription(),
                                QStringLiteral("Local audio playback failed. Video streaming remains active."));
    }
}

} // namespace orlentis
