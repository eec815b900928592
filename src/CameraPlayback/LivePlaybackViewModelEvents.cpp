// LivePlaybackViewModel's handling of what the session, the audio output and the display report.
#include "CameraPlayback/LivePlaybackViewModel.h"

#include "CameraPlayback/LivePlaybackViewModelInternal.h"
#include "CameraProtect/UniFiProtectSessionRegistry.h"
#include "CameraRTSP/RtspFailureWords.h"
#include "CameraSupport/AppLog.h"
#include "LiveStreaming/AV1SequenceHeader.h"
#include "LiveStreaming/H264SequenceParameterSet.h"
#include "NimbraCore/UuidText.h"

#include <algorithm>
#include <utility>

namespace orlentis {

using namespace livePlayback;

namespace {

// The backoff attempt a missing stream path is retried at first: 16 s and more between tries.
constexpr std::int64_t kMissingStreamAttempt = 5;
// A stream that played earlier and is away (its source restarting behind the camera's server) is
// retried every 4 to 6 s for its first minute, then as a missing path.
constexpr std::int64_t kAwayStreamLargestAttempt = 3;
constexpr std::chrono::seconds kAwayStreamQuickRecovery{60};

const QString kPipelineDetail =
    QStringLiteral("The playback pipeline is recovering and will continue when usable media arrives.");

// A failure said in a person's words (its protocol text is the detail) also says what happens next.
QString retriedMessage(const QString& message, const std::optional<QString>& detail)
{
    return detail ? message + QStringLiteral(" Orlentis keeps trying.") : message;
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
        if (m_camera.kind == CameraConnectionKind::uniFiProtect && m_dependencies.uniFiProtect && m_camera.uniFiProtect)
            m_dependencies.uniFiProtect->streamPlays(m_camera, m_dependencies.uniFiSystems ? m_dependencies.uniFiSystems()
                                                                                           : QList<UniFiProtectSystemRecord>());
        m_tcpStreamed = m_udpMovedToTcp;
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
        if (isFatalStreamFailure(status)) {
            presentFatalError(status.message, status.detail);
        } else {
            // A path the camera does not serve rarely appears by itself: it is tried again at the
            // slow end of the backoff. A Protect console's 404 is an alias it renamed, read anew at once.
            if (m_camera.kind != CameraConnectionKind::uniFiProtect && RtspFailureWords::isMissingStream(status.message))
                m_recoveryAttempt = std::max(m_recoveryAttempt, kMissingStreamAttempt - 1);
            if (m_camera.kind != CameraConnectionKind::uniFiProtect && RtspFailureWords::isStreamAway(status.message)) {
                const bool firstMinute = m_recoveryAttempt == 0 || !m_recoveryBeganAt
                                         || m_dependencies.clock->now() - *m_recoveryBeganAt < kAwayStreamQuickRecovery;
                m_recoveryAttempt = firstMinute ? std::min(m_recoveryAttempt, kAwayStreamLargestAttempt - 1)
                                                : std::max(m_recoveryAttempt, kMissingStreamAttempt - 1);
            }
            // A Protect console that refuses the stream its list offers: said as the console's
            // refusal (its address is the console's, its path no one typed), and read again for all
            // the camera's views at once.
            const bool refusedByConsole = m_camera.kind == CameraConnectionKind::uniFiProtect && m_camera.uniFiProtect
                                          && RtspFailureWords::isMissingStream(status.message);
            if (refusedByConsole && m_dependencies.uniFiProtect)
                m_dependencies.uniFiProtect->streamRefused(m_camera, m_dependencies.uniFiSystems ? m_dependencies.uniFiSystems()
                                                                                               : QList<UniFiProtectSystemRecord>());
            scheduleSessionRecovery(connectionIssueKind(),
                                    refusedByConsole ? UniFiProtectClient::refusedStreamText()
                                                     : retriedMessage(status.message, status.detail),
                                    status.detail.value_or(QStringLiteral("The streaming session reported a recoverable failure.")));
        }
        break;
    }
}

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
    const bool hadSound = m_hasPlayableAudio;
    m_hasPlayableAudio = format.codec.isRenderable();
    if (hadSound != m_hasPlayableAudio)
        Q_EMIT soundChanged();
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
    // Without a device nothing recovers until one comes: the message says all.
    if (event.message == LivePlaybackAudioOutput::kNoOutputDeviceMessage) {
        publishRecoverableIssue(LivePlaybackIssueKind::audio, event.message, std::nullopt);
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

} // namespace orlentis
