#pragma once

#include "LiveStreaming/LiveStreamEvent.h"

#include <QPointer>

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

class QObject;

namespace orlentis {

// The single-consumer event stream of a live source. The source yields from its own thread and
// never blocks; the consumer awaits `next()` in one coroutine on a thread with a Qt event loop.
//
// The buffer keeps at most `capacity` events. When it is full, the oldest buffered *frame* is
// dropped (or the incoming frame when none is buffered). Statuses, formats and audio errors are
// never dropped: a lost format is not sent again and would leave every later frame without one.
class LiveEventStream {
public:
    // Newest events kept while the consumer lags: network sources (RTSP, raw H.264) and the
    // attached camera, whose capture pipeline delivers in bursts.
    static constexpr std::size_t kNetworkSourceCapacity = 32;
    static constexpr std::size_t kAttachedCameraCapacity = 120;

    explicit LiveEventStream(std::size_t capacity);
    ~LiveEventStream();
    LiveEventStream(const LiveEventStream&) = delete;
    LiveEventStream& operator=(const LiveEventStream&) = delete;

    // What a yield did, so the producer can account for what the bound cost.
    struct YieldOutcome {
        enum class Kind { enqueued, dropped, terminated };
        Kind kind = Kind::enqueued;
        // With `dropped`: the buffered frame that made room, or the incoming frame itself when only
        // control events were buffered (the new event was then not enqueued).
        std::optional<LiveStreamEvent> droppedEvent;
    };

    // Producer side, any thread. `terminated` when the stream has already finished.
    YieldOutcome yield(LiveStreamEvent event);
    // Ends the stream; buffered events are still delivered, then `next()` gives nothing.
    void finish();

    class NextAwaiter {
    public:
        explicit NextAwaiter(LiveEventStream& stream) : m_stream(stream) {}
        bool await_ready() const;
        bool await_suspend(std::coroutine_handle<> handle);
        std::optional<LiveStreamEvent> await_resume();

    private:
        LiveEventStream& m_stream;
    };

    // Consumer side: `co_await stream.next()` gives the next event, or nothing once the stream has
    // finished and its buffer is drained. Resumes on the thread that awaited.
    NextAwaiter next() { return NextAwaiter(*this); }
    // Consumer side without waiting: the next buffered event, if any.
    std::optional<LiveStreamEvent> tryNext();

    bool isFinished() const;
    std::size_t capacity() const { return m_capacity; }
    std::uint64_t droppedFrameCount() const;

private:
    void wakeConsumer(std::unique_lock<std::mutex>& lock);

    const std::size_t m_capacity;
    mutable std::mutex m_mutex;
    std::deque<LiveStreamEvent> m_buffer;
    bool m_finished = false;
    std::uint64_t m_droppedFrames = 0;
    std::coroutine_handle<> m_waiter;
    // Lives on the consumer's thread; resumptions are posted to it.
    std::unique_ptr<QObject> m_resumeContext;
};

} // namespace orlentis
