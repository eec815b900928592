// LivePlaybackViewModel's issues, fatal errors, recovery with backoff and the once-a-second health check.
#include "CameraPlayback/LivePlaybackViewModel.h"

#include "CameraPlayback/LivePlaybackViewModelInternal.h"
#include "CameraPlayback/PlaybackBackoff.h"
#include "CameraProtect/UniFiProtectSessionRegistry.h"
#include "CameraRTSP/RtspFailureWords.h"
#include "CameraRTSP/RtspServerTrust.h"
#include "CameraSupport/CertificateChanges.h"
#include "NimbraCore/UuidText.h"

#include <QPointer>

#include <utility>

namespace orlentis {

using namespace livePlayback;

namespace {

const QString kAudioStallMessage = QStringLiteral("No audio frames have arrived recently.");
// A Protect console's cameras retry every 4 to 6 s in the first minute, then together with the
// console's other cameras: every 10 s until five minutes, then once a minute.
constexpr std::int64_t kProtectLargestQuickAttempt = 3;
constexpr std::chrono::seconds kProtectQuickRecovery{60};
constexpr std::chrono::seconds kProtectRestartRecovery{300};
constexpr std::chrono::seconds kProtectRestartInterval{10};
constexpr std::chrono::seconds kProtectLongDownInterval{60};
// How often a camera its console stopped listing asks for the list again.
constexpr std::chrono::seconds kMissingCameraListInterval{30};

// Failures that every retry meets again: only the person can change the setting, the codec or the
// credentials (retrying wrong ones only locks the camera's account).
bool isLastingFailure(OrlentisError::Case errorCase)
{
    switch (errorCase) {
    case OrlentisError::Case::invalidConfiguration:
    case OrlentisError::Case::unsupportedPlatform:
    case OrlentisError::Case::streamingUnsupportedCodec:
    case OrlentisError::Case::authenticationFailed:
    case OrlentisError::Case::authenticationTokenExpired:
        return true;
    default:
        return false;
    }
}

} // namespace

// MARK: issues, fatal errors and recovery

bool LivePlaybackViewModel::isFatalStreamFailure(const QString& message)
{
    // A refused certificate meets every retry again: only the person can change what is trusted.
    if (RtspServerTrust::isRefusedSentence(message) || CertificateChanges::isChangedSentence(message))
        return true;
    // A camera that sends only by multicast refuses every retry the same way.
    if (RtspFailureWords::isMulticastOnly(message))
        return true;
    const QString lowered = message.toLower();
    // Sources that say only words: their codec and authentication failures are final too.
    for (const char* phrase : {"unsupported codec", "no supported video", "authentication failed", "authentication token expired"}) {
        if (lowered.contains(QLatin1String(phrase)))
            return true;
    }
    return false;
}

bool LivePlaybackViewModel::isFatalStreamFailure(const LiveStreamStatus& status)
{
    // The shared error's case where the source gave one: its sentence is said in a person's words.
    if (status.cause && isLastingFailure(*status.cause))
        return true;
    // A message in a person's words carries the protocol text as its detail; either may say the
    // failure is final.
    return isFatalStreamFailure(status.message) || (status.detail && isFatalStreamFailure(*status.detail));
}

bool LivePlaybackViewModel::isRecoverableStartupFailure(const OrlentisError& error)
{
    // Retrying meets the same certificate: only the person can accept it (the error card offers that).
    if (CertificateChanges::isChangedSentence(error.errorDescription()))
        return false;
    return !isLastingFailure(error.errorCase());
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

void LivePlaybackViewModel::presentFatalError(const QString& message, const std::optional<QString>& detail)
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
    setErrorMessage(message, detail);
    setCurrentIssue(std::nullopt);
    m_logger.error(QStringLiteral("Playback fatal error camera=") + nimbra::uuidText(m_camera.id) + QStringLiteral(": ")
                   + message + QStringLiteral(" detail=") + detail.value_or(QStringLiteral("none")));
}

void LivePlaybackViewModel::scheduleSessionRecovery(LivePlaybackIssueKind kind, const QString& message,
                                                    const std::optional<QString>& detail)
{
    if (m_isStopping)
        return;
    if (m_udpMovedToTcp && !m_tcpStreamed && !m_cancelRecovery) {
        // The camera may serve UDP only: its record's transport again, and no further move.
        m_logger.warning(QStringLiteral("Playback over TCP failed before it streamed; back to UDP camera=")
                         + nimbra::uuidText(m_camera.id));
        m_udpMovedToTcp = false;
        m_tcpRefused = true;
    }
    if (m_cancelRecovery) {
        m_logger.debug(QStringLiteral("Playback recovery already scheduled camera=") + nimbra::uuidText(m_camera.id)
                       + QStringLiteral(" message=") + message);
        return;
    }
    const std::int64_t attempt = ++m_recoveryAttempt;
    PlaybackBackoff::RandomBounded random;
    if (m_dependencies.jitter)
        random = [this](std::int64_t bound) { return std::int64_t(m_dependencies.jitter(std::uint64_t(bound))); };
    const auto now = m_dependencies.clock->now();
    if (attempt == 1 || !m_recoveryBeganAt) {
        m_recoveryBeganAt = now;
        m_quickRecoveryAttempts = 0;
    }
    // A Protect console comes back from a restart with its cameras: in the first minute waits
    // stay short, so its cameras play again soon after it serves (its list read wakes them all).
    // A console still failing after that is retried by all its cameras at once, so that one read
    // serves them all: every 10 s while it may still be restarting, then once a minute.
    const bool console = m_camera.kind == CameraConnectionKind::uniFiProtect;
    const auto failing = now - *m_recoveryBeganAt;
    const auto systems = console && m_dependencies.uniFiSystems ? m_dependencies.uniFiSystems() : QList<UniFiProtectSystemRecord>();
    std::chrono::nanoseconds delay{};
    if (console && failing < kProtectQuickRecovery) {
        m_quickRecoveryAttempts = attempt;
        delay = PlaybackBackoff::delay(std::min(attempt, kProtectLargestQuickAttempt), random);
    } else if (console && m_dependencies.uniFiProtect) {
        delay = m_dependencies.uniFiProtect->sharedRetryDelay(
            m_camera, systems, now, failing < kProtectRestartRecovery ? kProtectRestartInterval : kProtectLongDownInterval);
    } else {
        delay = PlaybackBackoff::delay(attempt, random);
    }
    // The next try reads the stream from the console again, unless a read by any camera of the
    // console comes first (one read serves every camera that failed before it).
    if (console && m_dependencies.uniFiProtect)
        m_protectReadsAtFailure = m_dependencies.uniFiProtect->streamReadCount(m_camera, systems);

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
                     + QStringLiteral(" delaySeconds=") + QString::number(std::chrono::duration<double>(delay).count(), 'f', 1) + QStringLiteral(" message=")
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
    if (m_status.kind != LiveStreamStatus::Kind::streaming) {
        askForListWhileMissing();
        return;
    }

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
    if (moveToTcpWhenLosing(now, detail))
        return;
    const auto videoReference = instants.lastVideoFrameAt ? *instants.lastVideoFrameAt
                                                          : instants.streamingBeganAt.value_or(now);
    // A camera that sends a picture every few seconds is neither frozen nor stalled between them.
    const auto pace = m_frameActivity->typicalVideoInterval();
    const auto stall = std::max<std::chrono::nanoseconds>(kStallThreshold, 3 * pace.value_or(std::chrono::nanoseconds{}));
    if (now - videoReference < stall) {
        if (instants.lastVideoFrameAt && pace)
            checkFrozenPicture(now - videoReference, *pace, detail);
        return;
    }
    scheduleSessionRecovery(connectionIssueKind(),
                            m_hasReceivedVideoFrame ? QStringLiteral("No video frames have arrived recently.")
                                                    : QStringLiteral("No video frames arrived after playback started."),
                            detail);
}

void LivePlaybackViewModel::askForListWhileMissing()
{
    // Nothing else may read the console's list while its cameras wait (no other camera retrying,
    // no updates socket for an API key): a camera it stopped listing asks for it now and then, and
    // the list naming the camera again restarts it.
    if (m_camera.kind != CameraConnectionKind::uniFiProtect || !m_dependencies.uniFiProtect || !m_errorMessage || m_session
        || m_eventTask || !UniFiProtectSessionRegistry::isListFailure(*m_errorMessage)) {
        m_stoppedListReadAt.reset();
        return;
    }
    const auto now = m_dependencies.clock->now();
    if (!m_stoppedListReadAt) {
        m_stoppedListReadAt = now;
        return;
    }
    if (now - *m_stoppedListReadAt < kMissingCameraListInterval)
        return;
    m_stoppedListReadAt = now;
    const auto systems = m_dependencies.uniFiSystems ? m_dependencies.uniFiSystems() : QList<UniFiProtectSystemRecord>();
    m_dependencies.uniFiProtect->refreshList(m_camera, systems);
}

void LivePlaybackViewModel::checkFrozenPicture(std::chrono::nanoseconds sinceLastFrame, std::chrono::nanoseconds pace,
                                               const QString& detail)
{
    const bool showing = m_currentIssue && m_currentIssue->message == kFrozenPictureMessage;
    if (m_hasReceivedVideoFrame && sinceLastFrame >= std::max<std::chrono::nanoseconds>(kFrozenPictureNotice, 2 * pace)) {
        m_steadyTicks = 0;
        if (!m_currentIssue)
            publishRecoverableIssue(connectionIssueKind(), kFrozenPictureMessage.toString(), detail);
        return;
    }
    if (showing) {
        const bool steady = sinceLastFrame < std::max<std::chrono::nanoseconds>(kHealthTick, pace + pace / 2);
        m_steadyTicks = steady ? m_steadyTicks + 1 : 0;
        if (m_steadyTicks >= kSteadyTicksToThaw) {
            m_steadyTicks = 0;
            resolveCurrentIssue(QStringLiteral("video frames flow again"));
        }
    }
}

bool LivePlaybackViewModel::moveToTcpWhenLosing(nimbra::MonotonicClock::TimePoint now, const QString& detail)
{
    const bool overUdp = playbackTransport() == CameraTransportMode::udp && !m_tcpRefused
                         && (m_camera.kind == CameraConnectionKind::rtsp || m_camera.kind == CameraConnectionKind::onvif);
    const auto reception = overUdp && m_session ? m_session->reception() : std::nullopt;
    if (!reception) {
        m_receptionSamples.clear();
        return false;
    }
    // The session counts from its start: the first tick measures from nothing lost.
    if (m_receptionSamples.empty())
        m_receptionSamples.emplace_back(now, LiveStreamReception{});
    m_receptionSamples.emplace_back(now, *reception);
    while (m_receptionSamples.size() > 2 && now - m_receptionSamples[1].first >= kLossWindow)
        m_receptionSamples.pop_front();
    const auto& from = m_receptionSamples.front().second;
    const double lostSeconds = reception->lostPictureSeconds - from.lostPictureSeconds;
    if (lostSeconds < std::chrono::duration<double>(kLostPicturesToMove).count())
        return false;
    m_logger.warning(QStringLiteral("Playback moves to TCP: packet loss over UDP costs pictures camera=")
                     + nimbra::uuidText(m_camera.id) + QStringLiteral(" lostPictureSeconds=")
                     + QString::number(lostSeconds, 'f', 1) + QStringLiteral(" packetsLost=")
                     + QString::number(reception->videoPacketsLost - from.videoPacketsLost) + QStringLiteral(" packetsReceived=")
                     + QString::number(reception->videoPacketsReceived - from.videoPacketsReceived));
    m_receptionSamples.clear();
    scheduleSessionRecovery(connectionIssueKind(), kMovingToTcpMessage.toString(), detail);
    m_udpMovedToTcp = true;
    m_tcpStreamed = false;
    return true;
}

// MARK: health monitor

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

} // namespace orlentis
