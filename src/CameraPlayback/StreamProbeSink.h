#pragma once

#include "LiveStreaming/LiveAudioFormat.h"
#include "LiveStreaming/LiveMediaCaptureSink.h"
#include "LiveStreaming/LiveVideoFormat.h"
#include "LiveStreaming/LiveVideoFrame.h"
#include "Models/CameraSnapshot.h"

#include <QString>

#include <coroutine>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>

namespace nimbra {
class SerialQueue;
}

namespace orlentis {

// The capture sink of one stream probe: records the formats the session announces, turns the
// first usable key frame into one JPEG on the probe decode thread, and answers the probe's one
// picture request exactly once, with the picture or the reason there is none (time-out, end of
// stream, failure, interruption, cancellation: the first wins). Thread-safe; the waiting
// coroutine is resumed on the thread that asked, never under the lock.
class StreamProbeSink final : public LiveMediaCaptureSink, public std::enable_shared_from_this<StreamProbeSink> {
public:
    using Outcome = std::expected<CameraSnapshot, QString>;

    static inline const QString kFinishedText = QStringLiteral("The stream preview finished.");

    explicit StreamProbeSink(std::optional<double> maximumDimension);

    void receive(const LiveStreamEvent::Payload& payload) override;
    void interrupted(const QString& reason) override;

    std::optional<LiveVideoFormat> videoFormat() const;
    std::optional<LiveAudioFormat> audioFormat() const;

    // Answers the waiter, if there is one; later calls find none and do nothing.
    void finish(Outcome outcome);
    // Nothing is accepted any more; a frame being encoded is discarded.
    void end();

    // "No video arrived within N seconds." with the whole seconds of the time-out.
    static QString timeoutText(double timeoutSeconds);

    class SnapshotAwaiter {
    public:
        SnapshotAwaiter(std::shared_ptr<StreamProbeSink> sink, double timeoutSeconds)
            : m_sink(std::move(sink)), m_timeout(timeoutSeconds)
        {
        }
        bool await_ready() const { return false; }
        bool await_suspend(std::coroutine_handle<> handle);
        Outcome await_resume();

    private:
        std::shared_ptr<StreamProbeSink> m_sink;
        double m_timeout;
        std::optional<Outcome> m_immediate;
    };
    // The one picture request of the probe, under its own time-out. Await it on a thread with a
    // Qt event loop.
    SnapshotAwaiter takeSnapshot(double timeoutSeconds) { return SnapshotAwaiter(shared_from_this(), timeoutSeconds); }

    // Frames handed to the encoder so far (tests: one picture per probe).
    int encodedFrames() const;

private:
    static nimbra::SerialQueue& decodeQueue();
    static nimbra::SerialQueue& timerQueue();
    void decode(const LiveVideoFrame& frame, const LiveVideoFormat& format);

    const std::optional<double> m_maximumDimension;
    mutable std::mutex m_lock;
    std::optional<LiveVideoFormat> m_video;
    std::optional<LiveAudioFormat> m_audio;
    std::coroutine_handle<> m_waiting;
    std::optional<Outcome> m_outcome;
    bool m_decoding = false;
    bool m_ended = false;
    int m_encoded = 0;
};

} // namespace orlentis
