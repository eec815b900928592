#pragma once

#include "CameraAudio/AudioOutputBackend.h"
#include "CameraAudio/LiveAudioWorkBudget.h"
#include "CameraAudio/LiveDecodedAudioFrame.h"
#include "Models/OrlentisError.h"
#include "NimbraCore/Clock.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/SerialQueue.h"

#include <QString>

#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace orlentis {

struct LiveAudioQueuePlayerEvent {
    struct Started {
        int activeBuffers = 0;
        bool operator==(const Started&) const = default;
    };
    struct Underrun {
        int activeBuffers = 0;
        int pendingFrames = 0;
        bool operator==(const Underrun&) const = default;
    };
    struct Failed {
        QString message;
        bool operator==(const Failed&) const = default;
    };
    std::variant<Started, Underrun, Failed> payload;
    bool operator==(const LiveAudioQueuePlayerEvent&) const = default;
};

// Plays decoded PCM through one output stream with a fixed pool of 24 buffers. It starts once two
// buffers are in flight, deepens its buffering on every underrun (pausing and rebuffering) and
// relaxes it again after 30 s without a change. All state lives on its own queue
// ("Orlentis.LiveAudioQueuePlayer." + suffix); only the work budget is shared with callers.
class LiveAudioQueuePlayer {
public:
    using EventHandler = std::function<void(const LiveAudioQueuePlayerEvent&)>;

    static constexpr int kBufferCount = 24;

    LiveAudioQueuePlayer(const QString& labelSuffix, std::shared_ptr<AudioOutputBackend> backend,
                         std::shared_ptr<nimbra::MonotonicClock> clock = nimbra::MonotonicClock::system());
    ~LiveAudioQueuePlayer();
    LiveAudioQueuePlayer(const LiveAudioQueuePlayer&) = delete;
    LiveAudioQueuePlayer& operator=(const LiveAudioQueuePlayer&) = delete;

    // Called on the player's queue, inside the operation that raised the event.
    void setEventHandler(EventHandler handler);
    std::expected<void, OrlentisError> configure(const AudioStreamDescription& format);
    // Never blocks; a frame the budget does not take is dropped without a message.
    void enqueue(const LiveDecodedAudioFrame& frame);
    void setVolume(float volume);
    void stop(const QString& reason);
    bool needsRecovery();
    QString diagnostics();

    // For tests and the owner's diagnostics: the current limits and counts, read on the queue.
    struct Depth {
        int maximumActiveBuffers = 0;
        int maximumPendingFrames = 0;
        int activeBuffers = 0;
        int pendingFrames = 0;
        int availableBuffers = 0;
        qsizetype bufferByteSize = 0;
        float volume = 0;
        bool isStarted = false;
        int droppedPendingFrames = 0;
        bool operator==(const Depth&) const = default;
    };
    Depth depth();
    // Runs `work` on the player's queue and waits: lets callers order themselves after queued work.
    void sync(const std::function<void()>& work);

private:
    using Clock = nimbra::MonotonicClock;

    std::expected<void, OrlentisError> configureOnQueue(const AudioStreamDescription& format);
    void stopOnQueue(const QString& reason);
    void drainPendingFrames();
    void trimPendingFramesIfNeeded();
    void startIfNeeded();
    void handleOutputBuffer(AudioOutputStream::BufferID buffer, std::int64_t generation);
    void decreaseBufferDepthIfSettled(Clock::TimePoint now);
    void send(const LiveAudioQueuePlayerEvent& event);
    double queuedSeconds() const;
    QString queuedMilliseconds() const;

    const std::shared_ptr<AudioOutputBackend> m_backend;
    const std::shared_ptr<Clock> m_clock;
    LiveAudioWorkBudget m_workBudget;
    nimbra::NimbraLogger m_logger{QStringLiteral("AudioOutput")};

    // Queue state.
    std::int64_t m_queueGeneration = 0;
    std::optional<Clock::TimePoint> m_firstEnqueuedAt;
    std::optional<Clock::TimePoint> m_lastOutputAt;
    AudioStreamDescription m_outputFormat;
    std::unique_ptr<AudioOutputStream> m_output;
    std::deque<AudioOutputStream::BufferID> m_availableBuffers;
    std::deque<LiveDecodedAudioFrame> m_pendingFrames;
    int m_activeBufferCount = 0;
    qsizetype m_bufferByteSize = 65536;
    int m_minimumBuffersForStart = 2;
    int m_maximumActiveBuffers = 8;
    int m_maximumPendingFrames = 4;
    bool m_isStarted = false;
    bool m_isBuffering = true;
    float m_volume = 1.0f;
    std::int64_t m_totalEnqueuedFrames = 0;
    std::int64_t m_underrunCount = 0;
    std::optional<Clock::TimePoint> m_lastDepthChangeAt;
    std::int64_t m_droppedPendingFrames = 0;
    double m_lastFrameDurationSeconds = 0;
    std::optional<QString> m_lastFailure;
    EventHandler m_eventHandler;

    // Last member: destroyed first, so work still queued runs while everything above is alive.
    std::unique_ptr<nimbra::SerialQueue> m_queue;
};

} // namespace orlentis
