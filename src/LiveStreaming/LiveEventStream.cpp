#include "LiveStreaming/LiveEventStream.h"

#include "NimbraCore/QueuedCall.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <algorithm>

namespace orlentis {

LiveEventStream::LiveEventStream(std::size_t capacity) : m_capacity(std::max<std::size_t>(capacity, 1)) {}

LiveEventStream::~LiveEventStream()
{
    // The context belongs to the consumer's thread; deleting it from another one would race with
    // that thread's event dispatch.
    if (m_resumeContext && m_resumeContext->thread() != QThread::currentThread())
        m_resumeContext.release()->deleteLater();
}

LiveEventStream::YieldOutcome LiveEventStream::yield(LiveStreamEvent event)
{
    std::unique_lock lock(m_mutex);
    if (m_finished)
        return {YieldOutcome::Kind::terminated, std::nullopt};
    YieldOutcome outcome;
    if (m_buffer.size() >= m_capacity) {
        auto oldestFrame = std::find_if(m_buffer.begin(), m_buffer.end(),
                                        [](const LiveStreamEvent& e) { return e.isFrame(); });
        if (oldestFrame != m_buffer.end()) {
            outcome = {YieldOutcome::Kind::dropped, std::move(*oldestFrame)};
            m_buffer.erase(oldestFrame);
            ++m_droppedFrames;
        } else if (event.isFrame()) {
            // Only control events are buffered: the incoming frame is the oldest frame there is.
            ++m_droppedFrames;
            return {YieldOutcome::Kind::dropped, std::move(event)};
        }
        // A control event with no frame to make room for goes in over the bound: control events
        // are few, and losing one would break the consumer.
    }
    m_buffer.push_back(std::move(event));
    wakeConsumer(lock);
    return outcome;
}

void LiveEventStream::finish()
{
    std::unique_lock lock(m_mutex);
    if (m_finished)
        return;
    m_finished = true;
    wakeConsumer(lock);
}

void LiveEventStream::wakeConsumer(std::unique_lock<std::mutex>& lock)
{
    std::coroutine_handle<> waiter = std::exchange(m_waiter, nullptr);
    QObject* context = m_resumeContext.get();
    lock.unlock();
    if (waiter)
        nimbra::queueCall(context, [waiter] { waiter.resume(); });
}

std::optional<LiveStreamEvent> LiveEventStream::tryNext()
{
    std::lock_guard lock(m_mutex);
    if (m_buffer.empty())
        return std::nullopt;
    LiveStreamEvent event = std::move(m_buffer.front());
    m_buffer.pop_front();
    return event;
}

bool LiveEventStream::isFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

std::uint64_t LiveEventStream::droppedFrameCount() const
{
    std::lock_guard lock(m_mutex);
    return m_droppedFrames;
}

bool LiveEventStream::NextAwaiter::await_ready() const
{
    std::lock_guard lock(m_stream.m_mutex);
    return !m_stream.m_buffer.empty() || m_stream.m_finished;
}

bool LiveEventStream::NextAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    std::lock_guard lock(m_stream.m_mutex);
    if (!m_stream.m_buffer.empty() || m_stream.m_finished)
        return false;
    if (!m_stream.m_resumeContext)
        m_stream.m_resumeContext = std::make_unique<QObject>();
    m_stream.m_waiter = handle;
    return true;
}

std::optional<LiveStreamEvent> LiveEventStream::NextAwaiter::await_resume()
{
    return m_stream.tryNext();
}

} // namespace orlentis
