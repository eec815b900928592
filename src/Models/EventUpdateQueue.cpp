#include "Models/EventUpdateQueue.h"

#include <QTimer>

#include <algorithm>
#include <iterator>

namespace orlentis {

EventUpdateQueue::EventUpdateQueue(QString gapMessage, std::vector<QUuid> cameraIDs, qsizetype capacity)
    : m_gapMessage(std::move(gapMessage))
    , m_cameraIDs(std::move(cameraIDs))
    , m_baseCapacity(std::max<qsizetype>(1, capacity))
    , m_capacity(m_baseCapacity)
{
}

EventUpdateQueue::~EventUpdateQueue()
{
    *m_alive = false;
    // Waiting readers wake up, see the queue gone and end.
    m_onChange = nullptr;
    notify();
}

void EventUpdateQueue::notify()
{
    auto waiters = std::exchange(m_waiters, {});
    for (std::coroutine_handle<> waiter : waiters)
        QTimer::singleShot(0, [waiter] { waiter.resume(); });
    if (m_onChange)
        m_onChange();
}

bool EventUpdateQueue::push(EventStreamUpdate update)
{
    std::vector<EventStreamUpdate> batch;
    batch.push_back(std::move(update));
    return push(std::move(batch));
}

bool EventUpdateQueue::push(std::vector<EventStreamUpdate> batch)
{
    if (m_finished || batch.empty())
        return false;
    const qsizetype size = qsizetype(batch.size());
    // A baseline of many cameras arrives as one batch: room for it and for live updates after it.
    if (size >= m_baseCapacity)
        m_capacity = std::max(m_capacity, size + m_baseCapacity);
    bool dropped = false;
    while (m_count + size > m_capacity && !m_batches.empty()) {
        m_count -= qsizetype(m_batches.front().size());
        m_batches.pop_front();
        dropped = true;
    }
    m_batches.emplace_back(std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    m_count += size;
    if (dropped && !m_overflowing) {
        m_overflowing = true;
        m_gapPending = true;
    }
    notify();
    return dropped;
}

void EventUpdateQueue::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    notify();
}

void EventUpdateQueue::reset()
{
    m_batches.clear();
    m_count = 0;
    m_capacity = m_baseCapacity;
    m_gapPending = false;
    m_overflowing = false;
    m_finished = false;
    notify();
}

std::optional<EventStreamUpdate> EventUpdateQueue::takeUpdate()
{
    if (m_gapPending) {
        m_gapPending = false;
        return EventStreamStatus{EventStreamStatus::State::gap, m_gapMessage, m_cameraIDs};
    }
    if (m_batches.empty())
        return std::nullopt;
    auto& front = m_batches.front();
    EventStreamUpdate update = std::move(front.front());
    front.pop_front();
    --m_count;
    if (front.empty())
        m_batches.pop_front();
    if (m_batches.empty()) {
        // Caught up: the next loss is a new episode with its own report.
        m_overflowing = false;
        m_capacity = m_baseCapacity;
    }
    return update;
}

QCoro::Task<std::optional<EventStreamUpdate>> EventUpdateQueue::nextUpdate()
{
    auto alive = m_alive;
    for (;;) {
        // Plain statements around the co_await: GCC 12 mishandles variables declared in an if.
        std::optional<EventStreamUpdate> update = takeUpdate();
        if (update)
            co_return update;
        if (m_finished)
            co_return std::nullopt;
        co_await Waiting{this};
        if (!*alive)
            co_return std::nullopt;
    }
}

} // namespace orlentis
