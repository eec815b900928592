#pragma once

#include "CameraAudio/AudioOutputBackend.h"
#include "CameraAudio/LiveAudioFrameDecoder.h"
#include "CameraAudio/LiveAudioJitterBuffer.h"
#include "CameraAudio/LiveAudioQueuePlayer.h"
#include "CameraAudio/LiveAudioWorkBudget.h"
#include "LiveStreaming/LiveAudioFrame.h"
#include "Models/OrlentisError.h"
#include "NimbraCore/Clock.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/SerialQueue.h"

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace orlentis {

struct LiveAudioPlaybackSinkEvent {
    enum class Kind { failed, recovered, underrun };
    Kind kind = Kind::failed;
    QString message;
    bool operator==(const LiveAudioPlaybackSinkEvent&) const = default;
};

// The audio output of one live playback: orders encoded frames in a jitter buffer, decodes them
// and plays them through its own queue player. All state lives on its queue
// ("Orlentis.LiveAudioPlaybackSink." + suffix); it waits for the player's queue, never the other
// way round (player events arrive by asynchronous posts). It does not rebuild itself: the owner
// reads `needsRecovery()` and replaces it.
class LiveAudioPlaybackSink {
public:
    using EventHandler = std::function<void(const LiveAudioPlaybackSinkEvent&)>;

    LiveAudioPlaybackSink(const LiveAudioJitterBufferConfiguration& configuration, const QString& labelSuffix,
                          std::shared_ptr<AudioOutputBackend> backend,
                          std::shared_ptr<nimbra::MonotonicClock> clock = nimbra::MonotonicClock::system());
    ~LiveAudioPlaybackSink();
    LiveAudioPlaybackSink(const LiveAudioPlaybackSink&) = delete;
    LiveAudioPlaybackSink& operator=(const LiveAudioPlaybackSink&) = delete;

    // Called on the sink's queue.
    void setEventHandler(EventHandler handler);
    std::expected<void, OrlentisError> configure(const LiveAudioFormat& format);
    // Never blocks; frames that are too old, over budget or of another format are dropped silently.
    void enqueue(const LiveAudioFrame& frame);
    void setVolume(float volume);
    void stop(const QString& reason);
    QString diagnostics();
    bool needsRecovery();

    // Runs `work` on the sink's queue and waits (lets callers order themselves after queued work).
    void sync(const std::function<void()>& work);
    LiveAudioQueuePlayer& player() { return *m_player; }
    LiveAudioJitterBufferDiagnostics jitterDiagnostics();

private:
    using Clock = nimbra::MonotonicClock;

    void process(const LiveAudioFrame& frame);
    void relaxJitterTargetIfSettled(Clock::TimePoint now);
    void handlePlayerEvent(const LiveAudioQueuePlayerEvent& event);
    void maybeLogDiagnostics(const QString& reason, bool force);
    void resetDiagnosticWindow();
    QString diagnosticsText();
    std::optional<MediaTime> frameDuration() const;
    void send(LiveAudioPlaybackSinkEvent::Kind kind, const QString& message);

    const std::shared_ptr<Clock> m_clock;
    LiveAudioWorkBudget m_workBudget;
    nimbra::NimbraLogger m_logger{QStringLiteral("AudioPlayback")};
    LiveAudioJitterBuffer m_jitterBuffer;
    LiveAudioFrameDecoder m_decoder;
    std::unique_ptr<LiveAudioQueuePlayer> m_player;
    std::optional<LiveAudioFormat> m_currentFormat;
    EventHandler m_eventHandler;
    std::int64_t m_receivedFrames = 0;
    std::int64_t m_decodedFrames = 0;
    std::int64_t m_decodedBytes = 0;
    std::int64_t m_failedFrames = 0;
    Clock::TimePoint m_lastDiagnosticTime{};
    std::optional<QString> m_lastFailure;
    bool m_hasReportedRecovery = false;
    bool m_decodeFailed = false;
    std::optional<Clock::TimePoint> m_lastJitterTargetChangeAt;
    bool m_closing = false;

    // Last member: destroyed first, so work still queued runs while everything above is alive.
    std::unique_ptr<nimbra::SerialQueue> m_queue;
};

} // namespace orlentis
