#include "CameraPlayback/LivePlaybackViewModel.h"

#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/LibraryKeys.h"
#include "CameraPlayback/LivePlaybackVideoSink.h"
#include "CameraPlayback/OnvifStreamRegistry.h"
#include "CameraPlayback/PlaybackBackoff.h"
#include "CameraSupport/AppLog.h"
#include "LiveStreaming/AV1SequenceHeader.h"
#include "LiveStreaming/H264SequenceParameterSet.h"
#include "LiveStreaming/LiveApplicationAudioSession.h"
#include "Models/ManagedFeatureGate.h"
#include "NimbraCore/UuidText.h"

#include <QPointer>
#include <QTimer>

#include <cmath>
#include <coroutine>
#include <utility>
#include <vector>

namespace orlentis {

namespace {

const QString kPipelineDetail =
    QStringLiteral("The playback pipeline is recovering and will continue when usable media arrives.");
const QString kCameraStreamStopped = QStringLiteral("The camera stream stopped.");
const QString kAudioStallMessage = QStringLiteral("No audio frames have arrived recently.");

QString booleanText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString statusText(const LiveStreamStatus& status)
{
    switch (status.kind) {
    case LiveStreamStatus::Kind::idle: return QStringLiteral("idle");
    case LiveStreamStatus::Kind::connecting: return QStringLiteral("connecting");
    case LiveStreamStatus::Kind::streaming: return QStringLiteral("streaming");
    case LiveStreamStatus::Kind::stopped: return QStringLiteral("stopped");
    case LiveStreamStatus::Kind::failed: return QStringLiteral("failed(\"") + status.message + QStringLiteral("\")");
    }
    return QString();
}

QString codecText(LiveVideoCodec codec)
{
    switch (codec) {
    case LiveVideoCodec::h264: return QStringLiteral("h264");
    case LiveVideoCodec::h265: return QStringLiteral("h265");
    case LiveVideoCodec::av1: return QStringLiteral("av1");
    }
    return QString();
}

double clampedVolume(double volume)
{
    if (!std::isfinite(volume))
        return 1.0;
    return std::clamp(volume, 0.0, 1.0);
}

// Stops a session that nobody waits for any more.
QCoro::Task<> stopInBackground(std::shared_ptr<LiveStreamSession> session)
{
    if (session)
        co_await session->stop();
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

// Lets media threads reach the view model on the main thread, and only while it exists.
class LivePlaybackViewModel::MainThreadRelay {
public:
    explicit MainThreadRelay(LivePlaybackViewModel* viewModel) : m_viewModel(viewModel) {}

    void clear()
    {
        std::lock_guard guard(m_mutex);
        m_viewModel = nullptr;
    }

    void post(std::function<void(LivePlaybackViewModel&)> work)
    {
        std::lock_guard guard(m_mutex);
        if (!m_viewModel)
            return;
        QPointer<LivePlaybackViewModel> target(m_viewModel);
        QMetaObject::invokeMethod(
            m_viewModel,
            [target, work = std::move(work)] {
                if (target)
                    work(*target);
            },
            Qt::QueuedConnection);
    }

private:
    std::mutex m_mutex;
    LivePlaybackViewModel* m_viewModel;
};

// The session task's handle: cancelled by stop and tear-down, awaited by the stop's clean-up.
struct LivePlaybackViewModel::EventTask {
    bool cancelled = false;
    bool finished = false;
    std::vector<std::coroutine_handle<>> waiters;

    void finish()
    {
        finished = true;
        auto pending = std::move(waiters);
        for (auto waiter : pending)
            waiter.resume();
    }

    struct Awaiter {
        EventTask& task;
        bool await_ready() const { return task.finished; }
        void await_suspend(std::coroutine_handle<> handle) { task.waiters.push_back(handle); }
        void await_resume() const {}
    };
    Awaiter operator co_await() { return Awaiter{*this}; }
};

// What one session's task works with; it never touches the view model but through `viewModel`.
struct LivePlaybackViewModel::SessionContext {
    QPointer<LivePlaybackViewModel> viewModel;
    std::int64_t generation = 0;
    std::shared_ptr<LifecycleState> lifecycle;
    std::shared_ptr<EventTask> task;
    CameraRecord camera;
    bool invalidateAddresses = false;
    MakeSession makeSession;
    QList<UniFiProtectSystemRecord> uniFiSystems;
    OnvifStreamRegistry* onvifStreams = nullptr;
    std::shared_ptr<LiveMediaCaptureSink> captureSink;
    std::shared_ptr<LivePlaybackVideoSink> videoSink;
    std::shared_ptr<LiveVideoSnapshotter> snapshotter;
    std::shared_ptr<LivePlaybackRenderTarget> renderTarget;
    std::shared_ptr<LivePlaybackFrameActivity> frameActivity;
    std::shared_ptr<LiveAudioActivityMonitor> audioActivity;
    std::shared_ptr<LivePlaybackAudioOutput> audioOutput;
    std::shared_ptr<nimbra::MonotonicClock> clock;

    bool isCurrent() const
    {
        std::lock_guard guard(lifecycle->mutex);
        return lifecycle->generation == generation && !task->cancelled;
    }
};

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

void LivePlaybackViewModel::setErrorMessage(std::optional<QString> message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = std::move(message);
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

// MARK: start and the session task

void LivePlaybackViewModel::start()
{
    if (m_presentationMode == LivePlaybackPresentationMode::suspended || !m_permitsNewSessions || m_session
        || m_eventTask) {
        return;
    }
    cancelRecovery();
    m_recoveryAttempt = 0;
    setCurrentIssue(std::nullopt);
    beginSession(QStringLiteral("initial start"));
}

void LivePlaybackViewModel::beginSession(const QString& reason)
{
    if (m_presentationMode == LivePlaybackPresentationMode::suspended || !m_permitsNewSessions || m_session
        || m_eventTask) {
        return;
    }
    advanceGeneration();
    const std::int64_t generation = m_playbackGeneration;
    m_audioActivity->beginSession(generation);
    m_logger.info(QStringLiteral("Playback session begin camera=") + nimbra::uuidText(m_camera.id)
                  + QStringLiteral(" reason=") + reason + QStringLiteral(" kind=") + rawValue(m_camera.kind)
                  + QStringLiteral(" endpoint=") + m_camera.redactedEndpoint() + QStringLiteral(" audioPlaybackEnabled=")
                  + booleanText(m_audioPlaybackEnabled) + QStringLiteral(" recoveryAttempt=")
                  + QString::number(m_recoveryAttempt));
    m_isStopping = false;
    setErrorMessage(std::nullopt);
    setHasReceivedVideoFrame(false);
    setStatus(LiveStreamStatus::connecting());
    m_frameActivity->reset();
    m_hasPlayableAudio = false;
    m_dependencies.audioOutput->beginSession(generation);
    {
        std::lock_guard guard(m_renderTarget->lock());
        m_renderTarget->beginSession(generation);
    }
    {
        std::lock_guard guard(m_snapshotCache->mutex);
        m_snapshotCache->value.reset();
    }
    if (m_snapshotter)
        m_snapshotter->start();
    startHealthMonitor();

    auto context = std::make_shared<SessionContext>();
    context->viewModel = this;
    context->generation = generation;
    context->lifecycle = m_lifecycleState;
    context->task = std::make_shared<EventTask>();
    context->camera = m_camera;
    context->invalidateAddresses = m_recoveryAttempt >= 2;
    context->makeSession = m_dependencies.makeSession;
    context->uniFiSystems = m_dependencies.uniFiSystems ? m_dependencies.uniFiSystems() : QList<UniFiProtectSystemRecord>();
    context->onvifStreams = m_dependencies.onvifStreams;
    context->captureSink = m_dependencies.capture->beginStream();
    std::weak_ptr<MainThreadRelay> relay = m_relay;
    context->videoSink = std::make_shared<LivePlaybackVideoSink>(
        generation, m_renderTarget, m_frameActivity, m_snapshotter, m_dependencies.clock,
        [relay, generation](const LiveVideoFrame& frame) {
            if (auto target = relay.lock()) {
                target->post([frame, generation](LivePlaybackViewModel& viewModel) {
                    viewModel.handleFirstVideoFrameEvent(frame, generation);
                });
            }
        });
    context->snapshotter = m_snapshotter;
    context->renderTarget = m_renderTarget;
    context->frameActivity = m_frameActivity;
    context->audioActivity = m_audioActivity;
    context->audioOutput = m_dependencies.audioOutput;
    context->clock = m_dependencies.clock;
    m_eventTask = context->task;
    runSession(std::move(context));
}

QCoro::Task<> LivePlaybackViewModel::runSession(std::shared_ptr<SessionContext> context)
{
    // Whatever way the task ends, whoever waits for it is released.
    struct FinishOnExit {
        std::shared_ptr<EventTask> task;
        ~FinishOnExit() { task->finish(); }
    } finishOnExit{context->task};
    const std::int64_t generation = context->generation;

    if (context->invalidateAddresses && context->camera.kind == CameraConnectionKind::onvif && context->onvifStreams)
        context->onvifStreams->invalidate(context->camera);

    auto made = co_await context->makeSession(context->camera, context->uniFiSystems);
    if (!made) {
        if (context->isCurrent() && context->viewModel)
            context->viewModel->handleStartupFailure(made.error(), generation);
        co_return;
    }
    auto session = std::move(made->session);
    if (!context->isCurrent() || !context->viewModel || !context->viewModel->isCurrent(generation)) {
        co_await session->stop();
        co_return;
    }
    context->viewModel->m_session = session;
    session->setCaptureSink(context->captureSink);
    session->setVideoSink(context->videoSink);
    const auto events = session->events();
    session->start();

    bool firstFrameReported = false;
    std::optional<LiveAudioFormat> lastAudioFormat;
    const auto applyAudioFormat = [&](const LiveAudioFormat& format) {
        lastAudioFormat = format;
        if (auto updated = context->audioOutput->update(format, generation); !updated) {
            if (context->viewModel && context->viewModel->isCurrent(generation)) {
                context->viewModel->publishRecoverableIssue(
                    LivePlaybackIssueKind::audio, updated.error().errorDescription(),
                    QStringLiteral("Local audio playback failed. Video streaming remains active."));
            }
        }
        if (context->viewModel)
            context->viewModel->handleAudioFormatEvent(format, generation);
    };

    while (auto event = co_await events->next()) {
        if (!context->isCurrent())
            co_return;
        auto& viewModel = context->viewModel;
        if (const auto* status = std::get_if<LiveStreamStatus>(&event->payload)) {
            if (viewModel)
                viewModel->handleStatusEvent(*status, generation);
        } else if (const auto* format = std::get_if<LiveVideoFormat>(&event->payload)) {
            if (context->snapshotter)
                context->snapshotter->update(*format);
            {
                std::lock_guard guard(context->renderTarget->lock());
                context->renderTarget->applyFormat(*format, generation);
            }
            if (viewModel)
                viewModel->handleVideoFormatEvent(*format, generation);
        } else if (const auto* frame = std::get_if<LiveVideoFrame>(&event->payload)) {
            context->frameActivity->setLastVideoFrameAt(context->clock->now());
            {
                std::lock_guard guard(context->renderTarget->lock());
                context->renderTarget->enqueue(*frame, generation);
            }
            if (context->snapshotter)
                context->snapshotter->capture(*frame);
            if (!firstFrameReported) {
                firstFrameReported = true;
                if (viewModel)
                    viewModel->handleFirstVideoFrameEvent(*frame, generation);
            }
        } else if (const auto* audioFormat = std::get_if<LiveAudioFormat>(&event->payload)) {
            if (!audioFormat->codec.isRenderable())
                context->audioActivity->markUnavailable(generation);
            applyAudioFormat(*audioFormat);
        } else if (const auto* audioFrame = std::get_if<LiveAudioFrame>(&event->payload)) {
            context->frameActivity->setLastAudioFrameAt(context->clock->now());
            // Some sources send no format event before their frames: the first frame's format counts.
            if (lastAudioFormat != audioFrame->format)
                applyAudioFormat(audioFrame->format);
            context->audioActivity->enqueue(*audioFrame, generation);
            context->audioOutput->enqueue(*audioFrame, generation);
        } else if (const auto* audioError = std::get_if<LiveAudioError>(&event->payload)) {
            context->audioActivity->markUnavailable(generation);
            if (viewModel)
                viewModel->handleAudioErrorEvent(audioError->message, generation);
        }
    }
    if (context->isCurrent() && context->viewModel)
        context->viewModel->handleEventStreamEnded(generation);
}

void LivePlaybackViewModel::startHealthMonitor()
{
    if (m_healthMonitorRunning)
        return;
    m_healthMonitorRunning = true;
    scheduleHealthTick();
}

void LivePlaybackViewModel::scheduleHealthTick()
{
    QPointer<LivePlaybackViewModel> self(this);
    m_cancelHealthTick = m_dependencies.scheduleHealth(kHealthTick, [self] {
        if (!self || !self->m_healthMonitorRunning)
            return;
        self->m_cancelHealthTick = nullptr;
        self->checkPlaybackHealth();
        if (self && self->m_healthMonitorRunning && !self->m_cancelHealthTick)
            self->scheduleHealthTick();
    });
}

void LivePlaybackViewModel::cancelHealthMonitor()
{
    m_healthMonitorRunning = false;
    if (auto cancel = std::exchange(m_cancelHealthTick, nullptr))
        cancel();
}

void LivePlaybackViewModel::cancelRecovery()
{
    if (auto cancel = std::exchange(m_cancelRecovery, nullptr))
        cancel();
}

void LivePlaybackViewModel::requestOnvifKeyFrame(const QString& reason)
{
    if (m_camera.kind != CameraConnectionKind::onvif || m_status.kind != LiveStreamStatus::Kind::streaming
        || !m_dependencies.onvifStreams) {
        return;
    }
    m_dependencies.onvifStreams->requestKeyFrame(m_camera, reason);
}

// MARK: stream events

void LivePlaybackViewModel::handleStatusEvent(const LiveStreamStatus& status, std::int64_t generation)
{
    if (!isCurrent(generation))
        return;
    m_logger.info(QStringLiteral("Playback status camera=") + nimbra::uuidText(m_camera.id) + QStringLiteral(" status=")
                  + statusText(status));
    switch (status.kind) {
    case LiveStreamStatus::Kind::idle:
    case LiveStreamStatus::Kind::connecting:
        setStatus(status);
        break;
    case LiveStreamStatus::Kind::streaming:
        setStatus(status);
        m_frameActivity->setStreamingBeganAt(m_dependencies.clock->now());
        requestOnvifKeyFrame(QStringLiteral("playback started"));
        break;
    case LiveStreamStatus::Kind::stopped:
        if (m_errorMessage) {
            m_logger.debug(QStringLiteral("Keeping playback error visible after stopped status camera=")
                           + nimbra::uuidText(m_camera.id));
        } else {
            setStatus(status);
        }
        break;
    case LiveStreamStatus::Kind::failed:
        if (isFatalStreamFailure(status.message)) {
            presentFatalError(status.message);
        } else {
            scheduleSessionRecovery(connectionIssueKind(), status.message,
                                    QStringLiteral("The streaming session reported a recoverable failure."));
        }
        break;
    }
}

namespace {

// RTSP formats carry no size: the stream's own sequence header announces it.
std::optional<LiveVideoDimensions> announcedDimensions(const LiveVideoFormat& format)
{
    if (format.dimensions)
        return format.dimensions;
    for (const QByteArray& set : format.parameterSets) {
        if (format.codec == LiveVideoCodec::h264) {
            if (const auto sps = H264SequenceParameterSet::parse(set))
                return LiveVideoDimensions{double(sps->width), double(sps->height)};
        } else if (format.codec == LiveVideoCodec::av1) {
            if (const auto header = AV1SequenceHeader::fromObuBytes(set))
                return LiveVideoDimensions{double(header->maxWidth), double(header->maxHeight)};
        }
    }
    return std::nullopt;
}

} // namespace

void LivePlaybackViewModel::handleVideoFormatEvent(const LiveVideoFormat& format, std::int64_t generation)
{
    if (!isCurrent(generation))
        return;
    m_latestVideoFormat = format;
    const auto announced = announcedDimensions(format);
    if (announced && announced->width > 0 && announced->height > 0) {
        const QSizeF dimensions(announced->width, announced->height);
        if (m_videoDimensions != dimensions) {
            m_videoDimensions = dimensions;
            Q_EMIT videoDimensionsChanged();
        }
        const double ratio = dimensions.width() / dimensions.height();
        if (m_videoAspectRatio != ratio) {
            m_videoAspectRatio = ratio;
            Q_EMIT videoAspectRatioChanged();
        }
    }
    const QString dimensionsText = announced ? QStringLiteral("%1x%2").arg(announced->width).arg(announced->height)
                                             : QStringLiteral("none");
    m_logger.info(QStringLiteral("Playback video format camera=") + nimbra::uuidText(m_camera.id) + QStringLiteral(" codec=")
                  + codecText(format.codec) + QStringLiteral(" parameterSets=") + QString::number(format.parameterSets.size())
                  + QStringLiteral(" dimensions=") + dimensionsText);
}

void LivePlaybackViewModel::handleFirstVideoFrameEvent(const LiveVideoFrame& frame, std::int64_t generation)
{
    if (!isCurrent(generation))
        return;
    if (!m_hasReceivedVideoFrame) {
        setHasReceivedVideoFrame(true);
        m_logger.info(QStringLiteral("Playback first video frame received camera=") + nimbra::uuidText(m_camera.id)
                      + QStringLiteral(" codec=") + codecText(frame.codec) + QStringLiteral(" bytes=")
                      + QString::number(frame.accessUnit.size()) + QStringLiteral(" keyFrame=") + booleanText(frame.isKeyFrame));
    }
    if (m_currentIssue && m_currentIssue->kind == connectionIssueKind()
        && m_presentationMode != LivePlaybackPresentationMode::backgroundAudio) {
        resolveCurrentIssue(QStringLiteral("video frames resumed"));
    }
}

void LivePlaybackViewModel::handleAudioFormatEvent(const LiveAudioFormat& format, std::int64_t generation)
{
    if (!isCurrent(generation))
        return;
    m_hasPlayableAudio = format.codec.isRenderable();
    m_logger.info(QStringLiteral("Playback audio format camera=") + nimbra::uuidText(m_camera.id) + QStringLiteral(" codec=")
                  + format.codec.description() + QStringLiteral(" sampleRate=") + QString::number(format.sampleRate)
                  + QStringLiteral(" channels=") + QString::number(format.channels) + QStringLiteral(" renderable=")
                  + booleanText(m_hasPlayableAudio));
    if (!m_hasPlayableAudio && !m_audioPlaybackEnabled) {
        m_logger.warning(QStringLiteral("Audio track is being received but cannot currently be played locally camera=")
                         + nimbra::uuidText(m_camera.id) + QStringLiteral(" codec=") + format.codec.description());
    }
}

void LivePlaybackViewModel::handleAudioErrorEvent(const QString& message, std::int64_t generation)
{
    if (!isCurrent(generation))
        return;
    m_logger.error(QStringLiteral("Playback audio error camera=") + nimbra::uuidText(m_camera.id) + QStringLiteral(": ")
                   + message);
    publishRecoverableIssue(LivePlaybackIssueKind::audio, message,
                            QStringLiteral("The audio stream reported an error. Video streaming remains active."));
}

void LivePlaybackViewModel::handleEventStreamEnded(std::int64_t generation)
{
    if (!isCurrent(generation))
        return;
    m_logger.debug(QStringLiteral("Playback event stream ended camera=") + nimbra::uuidText(m_camera.id)
                   + QStringLiteral(" isStopping=") + booleanText(m_isStopping) + QStringLiteral(" sessionPresent=")
                   + booleanText(bool(m_session)) + QStringLiteral(" displayAttached=")
                   + booleanText(bool(m_attachedRenderer)));
    // The task has ended and its session is done: a new session may begin.
    m_eventTask.reset();
    stopInBackground(std::exchange(m_session, nullptr));
    if (m_isStopping || m_errorMessage)
        return;
    scheduleSessionRecovery(connectionIssueKind(),
                            m_status.kind == LiveStreamStatus::Kind::streaming ? QStringLiteral("Streaming connection ended.")
                                                                               : QStringLiteral("Streaming ended before video started."),
                            QStringLiteral("The camera event stream closed unexpectedly."));
}

void LivePlaybackViewModel::handleStartupFailure(const OrlentisError& error, std::int64_t generation)
{
    if (!isCurrent(generation))
        return;
    m_eventTask.reset();
    if (!m_isStopping) {
        if (isRecoverableStartupFailure(error)) {
            scheduleSessionRecovery(connectionIssueKind(), error.errorDescription(),
                                    QStringLiteral("Starting the streaming session failed."));
        } else {
            presentFatalError(error.errorDescription());
        }
    }
    m_logger.error(QStringLiteral("Playback failed before session start camera=") + nimbra::uuidText(m_camera.id)
                   + QStringLiteral(": ") + AppLog::describe(error));
}

void LivePlaybackViewModel::handleAudioOutputEvent(const LiveAudioPlaybackSinkEvent& event)
{
    if (m_isStopping)
        return;
    if (event.kind == LiveAudioPlaybackSinkEvent::Kind::recovered) {
        if (m_currentIssue
            && (m_currentIssue->kind == LivePlaybackIssueKind::audio || m_currentIssue->kind == connectionIssueKind())) {
            resolveCurrentIssue(event.message);
        }
        return;
    }
    publishRecoverableIssue(LivePlaybackIssueKind::audio, event.message,
                            m_dependencies.audioOutput->allowsPlayback() ? kPipelineDetail
                                                                         : QStringLiteral("Enable audio again to resume playback."));
}

void LivePlaybackViewModel::handleDisplayEvent(const LiveVideoDisplayEvent& event)
{
    using Kind = LiveVideoDisplayEvent::Kind;
    const bool audioEvent = event.kind == Kind::audioPlaybackFailed || event.kind == Kind::audioRecovered;
    if (!m_videoPresentationActive && !audioEvent)
        return;
    switch (event.kind) {
    case Kind::videoRecovered:
    case Kind::audioRecovered:
        resolveCurrentIssue(event.message);
        break;
    case Kind::videoWaitingForKeyFrame:
        requestOnvifKeyFrame(event.message);
        break;
    default:
        publishRecoverableIssue(*event.issueKind(), event.message, kPipelineDetail);
        break;
    }
}

// MARK: issues, fatal errors and recovery

bool LivePlaybackViewModel::isFatalStreamFailure(const QString& message)
{
    const QString lowered = message.toLower();
    // Authentication failures are final too: retrying wrong credentials only locks the camera's account.
    for (const char* phrase : {"invalid configuration", "unsupported codec", "no supported video", "authentication failed",
                               "authentication token expired"}) {
        if (lowered.contains(QLatin1String(phrase)))
            return true;
    }
    return false;
}

bool LivePlaybackViewModel::isRecoverableStartupFailure(const OrlentisError& error)
{
    switch (error.errorCase()) {
    case OrlentisError::Case::invalidConfiguration:
    case OrlentisError::Case::unsupportedPlatform:
    case OrlentisError::Case::streamingUnsupportedCodec:
    case OrlentisError::Case::authenticationFailed:
    case OrlentisError::Case::authenticationTokenExpired:
        return false;
    default:
        return true;
    }
}

void LivePlaybackViewModel::publishRecoverableIssue(LivePlaybackIssueKind kind, const QString& message,
                                                    const std::optional<QString>& detail)
{
    LivePlaybackIssue issue;
    issue.kind = kind;
    issue.message = message;
    issue.detail = detail;
    issue.occurredAt = nimbra::WallClock::system()->now();
    issue.recoveryAttempt = m_recoveryAttempt;
    if (!(m_currentIssue && m_currentIssue->kind == kind && m_currentIssue->message == message)) {
        m_logger.warning(QStringLiteral("Playback recoverable issue camera=") + nimbra::uuidText(m_camera.id)
                         + QStringLiteral(" kind=") + rawValue(kind) + QStringLiteral(" message=") + message
                         + QStringLiteral(" detail=") + detail.value_or(QStringLiteral("none")));
    }
    setCurrentIssue(issue);
}

void LivePlaybackViewModel::resolveCurrentIssue(const QString& reason)
{
    if (!m_currentIssue)
        return;
    m_logger.info(QStringLiteral("Playback issue resolved camera=") + nimbra::uuidText(m_camera.id) + QStringLiteral(" kind=")
                  + rawValue(m_currentIssue->kind) + QStringLiteral(" reason=") + reason);
    setCurrentIssue(std::nullopt);
    if (!m_cancelRecovery)
        m_recoveryAttempt = 0;
}

void LivePlaybackViewModel::presentFatalError(const QString& message)
{
    m_audioActivity->endSession();
    m_dependencies.capture->endStream(kCameraStreamStopped);
    if (m_snapshotter)
        m_snapshotter->stop();
    cancelRecovery();
    // The failed session's later events (a stopped status above all) belong to the past now and
    // must not replace the error.
    advanceGeneration();
    if (m_eventTask)
        m_eventTask->cancelled = true;
    m_eventTask.reset();
    auto session = std::move(m_session);
    m_session.reset();
    {
        std::lock_guard guard(m_renderTarget->lock());
        m_renderTarget->reset(QStringLiteral("fatal playback error"));
    }
    m_dependencies.audioOutput->endSession(QStringLiteral("fatal playback error"));
    stopInBackground(std::move(session));
    setStatus(LiveStreamStatus::failed(message));
    setHasReceivedVideoFrame(false);
    m_frameActivity->reset();
    setErrorMessage(message);
    setCurrentIssue(std::nullopt);
    m_logger.error(QStringLiteral("Playback fatal error camera=") + nimbra::uuidText(m_camera.id) + QStringLiteral(": ")
                   + message);
}

void LivePlaybackViewModel::scheduleSessionRecovery(LivePlaybackIssueKind kind, const QString& message,
                                                    const std::optional<QString>& detail)
{
    if (m_isStopping)
        return;
    if (m_cancelRecovery) {
        m_logger.debug(QStringLiteral("Playback recovery already scheduled camera=") + nimbra::uuidText(m_camera.id)
                       + QStringLiteral(" message=") + message);
        return;
    }
    const std::int64_t attempt = ++m_recoveryAttempt;
    PlaybackBackoff::RandomBounded random;
    if (m_dependencies.jitter)
        random = [this](std::int64_t bound) { return std::int64_t(m_dependencies.jitter(std::uint64_t(bound))); };
    const auto delay = PlaybackBackoff::delay(attempt, random);

    LivePlaybackIssue issue;
    issue.kind = kind;
    issue.message = message;
    issue.detail = detail;
    issue.occurredAt = nimbra::WallClock::system()->now();
    issue.isRecovering = true;
    issue.recoveryAttempt = attempt;
    setCurrentIssue(issue);
    setErrorMessage(std::nullopt);
    setStatus(LiveStreamStatus::connecting());
    m_logger.warning(QStringLiteral("Playback scheduling recovery camera=") + nimbra::uuidText(m_camera.id)
                     + QStringLiteral(" kind=") + rawValue(kind) + QStringLiteral(" attempt=") + QString::number(attempt)
                     + QStringLiteral(" delaySeconds=") + QString::number(delay.count()) + QStringLiteral(" message=")
                     + message + QStringLiteral(" detail=") + detail.value_or(QStringLiteral("none")));
    teardownSession(QStringLiteral("recovering from ") + rawValue(kind) + QStringLiteral(" issue"), false);

    QPointer<LivePlaybackViewModel> self(this);
    m_cancelRecovery = m_dependencies.schedule(delay, [self] {
        if (!self || self->m_isStopping)
            return;
        self->m_cancelRecovery = nullptr;
        self->beginSession(QStringLiteral("recovery attempt ") + QString::number(self->m_recoveryAttempt));
    });
}

void LivePlaybackViewModel::checkPlaybackHealth()
{
    if (m_isStopping || m_cancelRecovery)
        return;
    m_dependencies.audioOutput->recoverIfNeeded(m_dependencies.clock->now());
    if (m_status.kind != LiveStreamStatus::Kind::streaming)
        return;

    const auto instants = m_frameActivity->instants();
    const auto now = m_dependencies.clock->now();
    bool audioStalled = false;
    std::optional<nimbra::MonotonicClock::TimePoint> audioReference;
    if (m_audioPlaybackEnabled && m_hasPlayableAudio && m_dependencies.audioOutput->allowsPlayback()) {
        audioReference = instants.lastAudioFrameAt ? instants.lastAudioFrameAt : instants.streamingBeganAt;
        audioStalled = audioReference && *audioReference <= now && now - *audioReference >= kStallThreshold;
    }
    const bool attached = m_camera.kind == CameraConnectionKind::attached;
    const QString detail = attached ? QStringLiteral("The attached camera may be interrupted or in use by another app.")
                                    : QStringLiteral("The streaming connection may be stalled even though the socket has not reported an error.");
    const bool showingAudioStall =
        m_currentIssue && m_currentIssue->kind == LivePlaybackIssueKind::audio && m_currentIssue->message == kAudioStallMessage;
    if (audioStalled && !showingAudioStall) {
        // Silent audio is the audio output's problem: rebuild it and leave the video session alone.
        publishRecoverableIssue(LivePlaybackIssueKind::audio, kAudioStallMessage, detail);
        m_dependencies.audioOutput->rebuild(QStringLiteral("audio stalled"));
    } else if (!audioStalled && showingAudioStall) {
        resolveCurrentIssue(QStringLiteral("audio frames resumed"));
    }

    if (!m_videoPresentationActive) {
        // Nothing watches video while it is hidden (background audio): audio still silent a whole
        // stall period after its output was rebuilt means the stream itself is gone, so reconnect.
        if (audioStalled && now - *audioReference >= 2 * kStallThreshold)
            scheduleSessionRecovery(connectionIssueKind(), kAudioStallMessage, detail);
        return;
    }
    const auto videoReference = instants.lastVideoFrameAt ? *instants.lastVideoFrameAt
                                                          : instants.streamingBeganAt.value_or(now);
    if (now - videoReference < kStallThreshold)
        return;
    scheduleSessionRecovery(connectionIssueKind(),
                            m_hasReceivedVideoFrame ? QStringLiteral("No video frames have arrived recently.")
                                                    : QStringLiteral("No video frames arrived after playback started."),
                            detail);
}

// MARK: stop, tear-down, restart

QCoro::Task<> LivePlaybackViewModel::stop(bool immediate, const QString& reasonText)
{
    const QString reason = reasonText;
    m_audioActivity->endSession();
    auto capture = m_dependencies.capture;
    capture->endStream(kCameraStreamStopped);
    if (m_snapshotter)
        m_snapshotter->stop();
    m_logger.info(QStringLiteral("Playback stop requested camera=") + nimbra::uuidText(m_camera.id)
                  + QStringLiteral(" immediate=") + booleanText(immediate) + QStringLiteral(" reason=") + reason);
    cancelRecovery();
    cancelHealthMonitor();
    advanceGeneration();
    m_isStopping = true;
    auto oldTask = std::move(m_eventTask);
    m_eventTask.reset();
    if (oldTask)
        oldTask->cancelled = true;
    {
        std::lock_guard guard(m_renderTarget->lock());
        m_renderTarget->reset(reason);
        m_renderTarget->detach(nullptr);
    }
    m_dependencies.audioOutput->endSession(reason);
    m_attachedRenderer.reset();
    auto session = std::move(m_session);
    m_session.reset();
    if (session && immediate)
        session->cancelImmediately(reason);
    setStatus(LiveStreamStatus::stopped());
    setHasReceivedVideoFrame(false);
    m_frameActivity->reset();
    setCurrentIssue(std::nullopt);
    m_logger.info(QStringLiteral("Playback stop cleanup scheduled camera=") + nimbra::uuidText(m_camera.id)
                  + QStringLiteral(" immediate=") + booleanText(immediate) + QStringLiteral(" sessionCleared=")
                  + booleanText(!m_session) + QStringLiteral(" eventTaskCleared=") + booleanText(!m_eventTask)
                  + QStringLiteral(" displayDetached=") + booleanText(!m_attachedRenderer));

    // From here on only what was taken out is touched: the view model may be gone.
    co_await capture->stopAndWait();
    if (session)
        co_await session->stop();
    if (oldTask)
        co_await *oldTask;
}

QCoro::Task<> LivePlaybackViewModel::stopForTermination()
{
    m_permitsNewSessions = false;
    // An orderly stop, so the camera hears the TEARDOWN and frees its session at once; quitting
    // bounds the wait, and an immediate cancel would leave the session open on the camera until
    // it times out (some cameras then refuse new viewers for that long).
    return stop(false, QStringLiteral("application termination"));
}

void LivePlaybackViewModel::teardownSession(const QString& reason, bool stopping)
{
    m_audioActivity->endSession();
    m_dependencies.capture->endStream(kCameraStreamStopped);
    if (m_snapshotter)
        m_snapshotter->stop();
    advanceGeneration();
    m_isStopping = stopping;
    if (m_eventTask)
        m_eventTask->cancelled = true;
    m_eventTask.reset();
    setHasReceivedVideoFrame(false);
    m_frameActivity->reset();
    {
        std::lock_guard guard(m_renderTarget->lock());
        m_renderTarget->reset(reason);
    }
    m_dependencies.audioOutput->endSession(reason);
    auto session = std::move(m_session);
    m_session.reset();
    stopInBackground(std::move(session));
}

void LivePlaybackViewModel::retry()
{
    if (m_dependencies.resumeApplicationAudio)
        m_dependencies.resumeApplicationAudio();
    m_logger.info(QStringLiteral("Playback retry requested camera=") + nimbra::uuidText(m_camera.id));
    cancelRecovery();
    m_recoveryAttempt = 0;
    setCurrentIssue(std::nullopt);
    teardownSession(QStringLiteral("playback retry"), false);
    start();
}

void LivePlaybackViewModel::replaceConnection(const CameraRecord& camera)
{
    if (camera.id != m_lifecycleCameraID)
        return;
    const bool sameConnection = camera.hasSamePlaybackConnection(m_camera);
    m_camera = camera;
    if (sameConnection)
        return;
    teardownSession(QStringLiteral("connection changed"), false);
    beginSession(QStringLiteral("connection changed"));
}

// MARK: display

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
    m_audioVolume = clamped;
    Q_EMIT audioVolumeChanged();
    m_dependencies.audioOutput->setVolume(float(clamped));
    if (!m_dependencies.preferencesStore)
        return;
    if (auto saved = m_dependencies.preferencesStore->setSynchronously(clamped, LibraryKeys::audioVolume(m_camera.id));
        !saved) {
        m_logger.error(QStringLiteral("Audio volume preference could not be saved camera=") + nimbra::uuidText(m_camera.id)
                       + QStringLiteral(": ") + AppLog::describe(saved.error()));
    }
}

void LivePlaybackViewModel::setAudioHistogramEnabled(bool enabled)
{
    m_audioHistogramEnabled = enabled;
    Q_EMIT audioHistogramEnabledChanged();
    m_audioActivity->setEnabled(enabled);
    if (!m_dependencies.preferencesStore)
        return;
    if (auto saved = m_dependencies.preferencesStore->setSynchronously(enabled, LibraryKeys::audioHistogramEnabled(m_camera.id));
        !saved) {
        m_logger.error(QStringLiteral("Audio histogram preference could not be saved camera=") + nimbra::uuidText(m_camera.id)
                       + QStringLiteral(": ") + AppLog::describe(saved.error()));
    }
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
