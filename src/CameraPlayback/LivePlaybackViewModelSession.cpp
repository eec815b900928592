// LivePlaybackViewModel's sessions: starting one, the task that feeds its events on, stopping and restarting it.
#include "CameraPlayback/LivePlaybackViewModel.h"

#include "CameraPlayback/LivePlaybackVideoSink.h"
#include "CameraPlayback/LivePlaybackViewModelInternal.h"
#include "CameraPlayback/OnvifStreamRegistry.h"
#include "CameraProtect/UniFiProtectSessionRegistry.h"
#include "NimbraCore/UuidText.h"

#include <QPointer>

#include <utility>

namespace orlentis {

using namespace livePlayback;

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
    bool rereadProtectStream = false;
    UniFiProtectSessionRegistry* uniFiProtect = nullptr;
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
    if (std::exchange(m_hasPlayableAudio, false))
        Q_EMIT soundChanged();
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
    context->camera.transport = playbackTransport();
    m_steadyTicks = 0;
    m_receptionSamples.clear();
    context->invalidateAddresses = m_recoveryAttempt >= 2;
    context->makeSession = m_dependencies.makeSession;
    context->uniFiSystems = m_dependencies.uniFiSystems ? m_dependencies.uniFiSystems() : QList<UniFiProtectSystemRecord>();
    context->onvifStreams = m_dependencies.onvifStreams;
    // A console that restarted, or had RTSP switched off and on, serves its streams under new
    // aliases: the old address only answers 404. A person's Retry, and a retry that no read of
    // the console has come before since the failure, play what the console names now.
    const bool unreadSinceFailure = m_recoveryAttempt >= 1 && m_protectReadsAtFailure && m_dependencies.uniFiProtect
                                    && m_camera.kind == CameraConnectionKind::uniFiProtect
                                    && m_dependencies.uniFiProtect->streamReadCount(m_camera, context->uniFiSystems)
                                           == *m_protectReadsAtFailure;
    context->rereadProtectStream = std::exchange(m_rereadStreamAddress, false) || unreadSinceFailure;
    context->uniFiProtect = m_dependencies.uniFiProtect;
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
    if (context->rereadProtectStream && context->camera.kind == CameraConnectionKind::uniFiProtect && context->uniFiProtect)
        context->uniFiProtect->expireStreams(context->camera, context->uniFiSystems);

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
    m_rereadStreamAddress = true;
    if (m_camera.kind == CameraConnectionKind::uniFiProtect && m_dependencies.uniFiProtect)
        m_dependencies.uniFiProtect->readAgainNow(m_camera, m_dependencies.uniFiSystems ? m_dependencies.uniFiSystems()
                                                                                       : QList<UniFiProtectSystemRecord>());
    setCurrentIssue(std::nullopt);
    teardownSession(QStringLiteral("playback retry"), false);
    start();
}

void LivePlaybackViewModel::handleProtectCamerasListed(const QUuid& systemID, const QStringList& cameraIDs)
{
    if (m_isStopping || m_camera.kind != CameraConnectionKind::uniFiProtect || !m_camera.uniFiProtect
        || !cameraIDs.contains(m_camera.uniFiProtect->cameraID)) {
        return;
    }
    const auto systems = m_dependencies.uniFiSystems ? m_dependencies.uniFiSystems() : QList<UniFiProtectSystemRecord>();
    const auto system = UniFiProtectSessionRegistry::system(m_camera, systems);
    if (!system || system->id != systemID)
        return;
    if (m_cancelRecovery) {
        // A camera that failed after this read (its own, above all) has seen it: its backoff stands.
        if (m_protectReadsAtFailure && m_dependencies.uniFiProtect
            && m_dependencies.uniFiProtect->streamReadCount(m_camera, systems) == *m_protectReadsAtFailure) {
            return;
        }
        // The console serves again: waiting out the rest of the backoff would only delay the picture.
        m_logger.info(QStringLiteral("Playback retrying at once: the console listed the camera camera=")
                      + nimbra::uuidText(m_camera.id));
        cancelRecovery();
        beginSession(QStringLiteral("console listed the camera"));
        return;
    }
    if (m_errorMessage && !m_session && !m_eventTask && UniFiProtectSessionRegistry::isListFailure(*m_errorMessage)) {
        m_logger.info(QStringLiteral("Playback restarting: the console lists the camera again camera=")
                      + nimbra::uuidText(m_camera.id));
        m_recoveryAttempt = 0;
        setCurrentIssue(std::nullopt);
        teardownSession(QStringLiteral("camera listed again"), false);
        start();
    }
}

void LivePlaybackViewModel::replaceConnection(const CameraRecord& camera)
{
    if (camera.id != m_lifecycleCameraID)
        return;
    const bool sameConnection = camera.hasSamePlaybackConnection(m_camera);
    m_camera = camera;
    if (sameConnection)
        return;
    m_udpMovedToTcp = false;
    m_tcpRefused = false;
    teardownSession(QStringLiteral("connection changed"), false);
    beginSession(QStringLiteral("connection changed"));
}

} // namespace orlentis
