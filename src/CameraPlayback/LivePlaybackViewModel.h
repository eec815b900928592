#pragma once

#include "CameraAudio/LiveAudioActivityMonitor.h"
#include "CameraAudio/LiveAudioPlaybackSink.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraPlayback/LivePlaybackAudioOutput.h"
#include "CameraPlayback/LivePlaybackPresentationMode.h"
#include "CameraPlayback/LivePlaybackRenderTarget.h"
#include "CameraPlayback/LiveVideoDisplayEvent.h"
#include "CameraPlayback/LiveSessionFactory.h"
#include "CameraCapture/PlaybackCaptureController.h"
#include "CameraVideo/LiveVideoSnapshotter.h"
#include "LiveStreaming/LivePlaybackIssue.h"
#include "LiveStreaming/LiveStreamSession.h"
#include "LiveStreaming/LiveStreamStatus.h"
#include "Models/CameraRecord.h"
#include "Models/CameraSnapshot.h"
#include "Models/UniFiProtectSystemRecord.h"
#include "NimbraCore/Clock.h"
#include "NimbraCore/NimbraLogger.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSizeF>
#include <QStringList>
#include <QStringView>
#include <QUuid>
#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace orlentis {

class OnvifStreamRegistry;
class UniFiProtectSessionRegistry;

// The live playback of one camera: obtains a session for the record, feeds its video to the
// attached renderer and its audio to the playback audio output, publishes what the playback views
// show, recovers failed sessions with backoff and watches the stream's health once a second.
//
// Main thread only. Each session gets the next generation; work of an older generation is
// dropped wherever it arrives (lifecycle copy, render target, audio output, main-thread check).
class LivePlaybackViewModel : public QObject {
    Q_OBJECT

public:
    using MakeSession = std::function<QCoro::Task<LiveSessionFactory::SessionResult>(
        CameraRecord camera, QList<UniFiProtectSystemRecord> uniFiSystems)>;
    // Runs work once on the main thread after the delay; the returned function cancels it.
    using Schedule = std::function<std::function<void()>(std::chrono::nanoseconds delay, std::function<void()> work)>;

    static constexpr std::chrono::seconds kHealthTick{1};
    static constexpr std::chrono::seconds kStallThreshold{10};
    // A picture still this long says so on the tile or window, well before the stall reconnects.
    static constexpr std::chrono::seconds kFrozenPictureNotice{3};
    // Seconds of steady frames that end that notice, so a picture that flickers back keeps it.
    static constexpr int kSteadyTicksToThaw = 3;
    // UDP whose packet loss cost this much of the picture within kLossWindow goes over TCP, which
    // retransmits what is lost: a lossy link shows it within seconds, a clean one never.
    static constexpr std::chrono::seconds kLossWindow{10};
    static constexpr std::chrono::milliseconds kLostPicturesToMove{500};
    static constexpr QStringView kFrozenPictureMessage = u"The picture has frozen: no new video has arrived for a few seconds.";
    static constexpr QStringView kMovingToTcpMessage = u"Video is being lost over UDP. Reconnecting over TCP.";
    static constexpr std::chrono::seconds kHiddenDecodeGrace{15};

    struct Dependencies {
        MakeSession makeSession;
        std::shared_ptr<LivePlaybackAudioOutput> audioOutput;
        std::shared_ptr<PlaybackCaptureController> capture;
        std::shared_ptr<OfflineDefaultsStore> preferencesStore;
        std::function<QList<UniFiProtectSystemRecord>()> uniFiSystems;
        OnvifStreamRegistry* onvifStreams = nullptr;
        // Protect stream addresses are read again after a failure, and a console's list read wakes
    // its cameras' playback.
        UniFiProtectSessionRegistry* uniFiProtect = nullptr;
        std::shared_ptr<nimbra::MonotonicClock> clock;
        Schedule schedule;       // recovery delays
        Schedule scheduleHealth; // health ticks
        std::function<bool()> audioPermitted;
        std::function<void()> resumeApplicationAudio;
        std::function<std::uint64_t(std::uint64_t bound)> jitter; // empty: the secure system source
        bool takesSnapshots = true;
    };

    // The real factory, audio output, stores and timers.
    static Dependencies standardDependencies(std::shared_ptr<OfflineDefaultsStore> preferencesStore,
                                             std::function<QList<UniFiProtectSystemRecord>()> uniFiSystems);

    LivePlaybackViewModel(CameraRecord camera, double initialAspectRatio, Dependencies dependencies,
                          QObject* parent = nullptr);
    ~LivePlaybackViewModel() override;

    // Published state.
    const LiveStreamStatus& status() const { return m_status; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    // The protocol text behind an error message in a person's words, when there is one.
    const std::optional<QString>& errorDetail() const { return m_errorDetail; }
    const std::optional<LivePlaybackIssue>& currentIssue() const { return m_currentIssue; }
    bool audioPlaybackEnabled() const { return m_audioPlaybackEnabled; }
    // The stream plays and brought no sound this app can play: there is nothing to switch on, and
    // a switch left on from before holds nothing back (picture in picture).
    bool streamHasNoSound() const
    {
        return m_status.kind == LiveStreamStatus::Kind::streaming && !m_hasPlayableAudio;
    }
    double audioVolume() const { return m_audioVolume; }
    bool audioHistogramEnabled() const { return m_audioHistogramEnabled; }
    // Why the last change of the volume or the audio histogram could not be saved ("The volume
    // could not be saved: the disk is full."); the value stays as stored. Nothing once a later
    // change of either was saved.
    const std::optional<QString>& settingError() const { return m_settingError; }
    // Other controls of the camera's panel (its orientation) say their failed saves here too, so
    // the panel has one line for what could not be saved; nothing once a save succeeded.
    void setSettingError(std::optional<QString> error);
    double videoAspectRatio() const { return m_videoAspectRatio; }
    const std::optional<QSizeF>& videoDimensions() const { return m_videoDimensions; }
    bool hasReceivedVideoFrame() const { return m_hasReceivedVideoFrame; }
    LivePlaybackPresentationMode presentationMode() const { return m_presentationMode; }
    std::optional<CameraSnapshot> latestSnapshot() const;
    const CameraRecord& camera() const { return m_camera; }
    LiveAudioActivityMonitor& audioActivity() { return *m_audioActivity; }
    std::int64_t playbackGeneration() const { return m_playbackGeneration; }
    std::int64_t recoveryAttempt() const { return m_recoveryAttempt; }
    bool isRecoveryPending() const { return bool(m_cancelRecovery); }
    // The media transport sessions are asked for: the record's, or TCP after UDP lost too much.
    CameraTransportMode playbackTransport() const
    {
        return m_udpMovedToTcp ? CameraTransportMode::tcp : m_camera.transport;
    }

    void start();
    // The returned task completes when the old session, the capture and the event loop wound down.
    QCoro::Task<> stop(bool immediate, const QString& reason);
    QCoro::Task<> stopForTermination();
    void retry();
    void replaceConnection(const CameraRecord& camera);

    // The renderer of the display view placed by the video surface.
    void attachRenderer(std::shared_ptr<LivePlaybackRenderer> renderer);
    void detachRenderer(const std::shared_ptr<LivePlaybackRenderer>& renderer);
    void handleDisplayEvent(const LiveVideoDisplayEvent& event);

    void setAudioPlaybackEnabled(bool enabled);
    void toggleAudio() { setAudioPlaybackEnabled(!m_audioPlaybackEnabled); }
    void setAudioVolume(double volume);
    void setAudioHistogramEnabled(bool enabled);
    void setBackgrounded(bool backgrounded, bool backgroundAudioEnabled, bool pictureInPicture);
    void setPresentationActive(bool active);
    void setVideoPresentationActive(bool active, const QString& reason,
                                    std::optional<std::chrono::nanoseconds> grace = std::nullopt);
    void setAudioPresentationActive(bool active, const QString& reason);

    // One health check; the monitor runs it every second.
    void checkPlaybackHealth();

    static bool isFatalStreamFailure(const QString& message);
    static bool isFatalStreamFailure(const LiveStreamStatus& status);
    static bool isRecoverableStartupFailure(const OrlentisError& error);

Q_SIGNALS:
    void statusChanged();
    void errorMessageChanged();
    void currentIssueChanged();
    void audioPlaybackEnabledChanged();
    // streamHasNoSound() may have changed.
    void soundChanged();
    void audioVolumeChanged();
    void audioHistogramEnabledChanged();
    void settingErrorChanged();
    void videoAspectRatioChanged();
    void videoDimensionsChanged();
    void hasReceivedVideoFrameChanged();
    void presentationModeChanged();

private:
    struct EventTask;
    struct SessionContext;
    class MainThreadRelay;

    void beginSession(const QString& reason);
    void startHealthMonitor();
    void scheduleHealthTick();
    void askForListWhileMissing();
    void teardownSession(const QString& reason, bool stopping);
    void cancelRecovery();
    void cancelHealthMonitor();
    // The frozen-picture notice, measured against the camera's own pace between pictures.
    void checkFrozenPicture(std::chrono::nanoseconds sinceLastFrame, std::chrono::nanoseconds pace, const QString& detail);
    // The move from UDP to TCP by the loss the session measured; true when it scheduled it.
    bool moveToTcpWhenLosing(nimbra::MonotonicClock::TimePoint now, const QString& detail);
    void requestOnvifKeyFrame(const QString& reason);
    void advanceGeneration();

    static QCoro::Task<> runSession(std::shared_ptr<SessionContext> context);

    bool isCurrent(std::int64_t generation) const { return generation == m_playbackGeneration; }
    void handleStatusEvent(const LiveStreamStatus& status, std::int64_t generation);
    void handleVideoFormatEvent(const LiveVideoFormat& format, std::int64_t generation);
    void handleFirstVideoFrameEvent(const LiveVideoFrame& frame, std::int64_t generation);
    void handleAudioFormatEvent(const LiveAudioFormat& format, std::int64_t generation);
    void handleAudioErrorEvent(const QString& message, std::int64_t generation);
    void handleEventStreamEnded(std::int64_t generation);
    void handleStartupFailure(const OrlentisError& error, std::int64_t generation);
    void handleAudioOutputEvent(const LiveAudioPlaybackSinkEvent& event);
    // The camera's console has just listed it: a pending retry runs now, and a camera that failed
    // because the list lacked it plays again.
    void handleProtectCamerasListed(const QUuid& systemID, const QStringList& cameraIDs);
    void adoptSession(std::shared_ptr<LiveStreamSession> session, std::int64_t generation, bool& adopted);

    void publishRecoverableIssue(LivePlaybackIssueKind kind, const QString& message, const std::optional<QString>& detail);
    void resolveCurrentIssue(const QString& reason);
    void presentFatalError(const QString& message, const std::optional<QString>& detail = std::nullopt);
    void scheduleSessionRecovery(LivePlaybackIssueKind kind, const QString& message, const std::optional<QString>& detail);
    LivePlaybackIssueKind connectionIssueKind() const;

    void setStatus(LiveStreamStatus status);
    void setErrorMessage(std::optional<QString> message, std::optional<QString> detail = std::nullopt);
    void setCurrentIssue(std::optional<LivePlaybackIssue> issue);
    void setHasReceivedVideoFrame(bool received);

    Dependencies m_dependencies;
    LiveStreamStatus m_status = LiveStreamStatus::idle();
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_errorDetail;
    std::optional<LivePlaybackIssue> m_currentIssue;
    bool m_audioPlaybackEnabled = false;
    double m_audioVolume = 1.0;
    bool m_audioHistogramEnabled = false;
    std::optional<QString> m_settingError;
    std::shared_ptr<LiveAudioActivityMonitor> m_audioActivity;
    double m_videoAspectRatio = 16.0 / 9.0;
    std::optional<QSizeF> m_videoDimensions;
    bool m_hasReceivedVideoFrame = false;
    LivePlaybackPresentationMode m_presentationMode = LivePlaybackPresentationMode::foreground;
    struct SnapshotCache {
        std::mutex mutex;
        std::optional<CameraSnapshot> value;
    };
    std::shared_ptr<SnapshotCache> m_snapshotCache = std::make_shared<SnapshotCache>();
    CameraRecord m_camera;
    const QUuid m_lifecycleCameraID;
    nimbra::NimbraLogger m_logger{QStringLiteral("Playback")};
    struct LifecycleState {
        std::mutex mutex;
        std::int64_t generation = 0;
    };
    std::shared_ptr<LifecycleState> m_lifecycleState = std::make_shared<LifecycleState>();
    std::shared_ptr<LivePlaybackFrameActivity> m_frameActivity = std::make_shared<LivePlaybackFrameActivity>();
    std::shared_ptr<LivePlaybackRenderTarget> m_renderTarget = LivePlaybackRenderTarget::make();
    std::shared_ptr<MainThreadRelay> m_relay;
    std::shared_ptr<LiveVideoSnapshotter> m_snapshotter;
    std::shared_ptr<LiveStreamSession> m_session;
    std::shared_ptr<EventTask> m_eventTask;
    std::function<void()> m_cancelRecovery;
    std::function<void()> m_cancelHealthTick;
    bool m_healthMonitorRunning = false;
    std::shared_ptr<LivePlaybackRenderer> m_attachedRenderer;
    std::optional<LiveVideoFormat> m_latestVideoFormat;
    bool m_isStopping = false;
    bool m_permitsNewSessions = true;
    bool m_videoPresentationActive = true;
    bool m_visibleInForeground = true;
    bool m_backgroundAudioAllowed = false;
    bool m_backgroundPictureInPicture = false;
    bool m_hasPlayableAudio = false;
    std::int64_t m_playbackGeneration = 0;
    std::int64_t m_recoveryAttempt = 0;
    // When the current run of recovery attempts began, and how many of them fell in its first
    // minute (a Protect console's cameras retry quickly in that minute only).
    std::optional<nimbra::MonotonicClock::TimePoint> m_recoveryBeganAt;
    std::int64_t m_quickRecoveryAttempts = 0;
    // The console's read count of this Protect camera when it last failed: unchanged at the next
    // attempt, nothing has read its stream since, and that attempt reads it.
    std::optional<int> m_protectReadsAtFailure;
    // When a Protect camera stopped because its console's list lacked it last asked for the list.
    std::optional<nimbra::MonotonicClock::TimePoint> m_stoppedListReadAt;
    bool m_rereadStreamAddress = false; // the person asked to retry
    // Frozen picture: how many steady ticks followed a freeze.
    int m_steadyTicks = 0;
    // The session's reception at each health tick of the last kLossWindow, oldest first.
    std::deque<std::pair<nimbra::MonotonicClock::TimePoint, LiveStreamReception>> m_receptionSamples;
    // UDP lost too much and sessions go over TCP; a TCP session that never streamed gives UDP back
    // for good (the camera may not serve TCP).
    bool m_udpMovedToTcp = false;
    bool m_tcpStreamed = false;
    bool m_tcpRefused = false;
};

} // namespace orlentis
