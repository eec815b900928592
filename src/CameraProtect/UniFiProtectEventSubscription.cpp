#include "CameraProtect/UniFiProtectEventSubscription.h"

#include <QTimer>

namespace orlentis {

QString UniFiProtectEventSubscription::bufferFilledText()
{
    return QStringLiteral("The Protect event buffer filled. Some updates were dropped.");
}

UniFiProtectEventSubscription::UniFiProtectEventSubscription(std::vector<QUuid> cameraIDs, std::function<void()> onEnd,
                                                             QObject* parent)
    : QObject(parent), m_cameraIDs(std::move(cameraIDs)), m_onEnd(std::move(onEnd))
{
}

UniFiProtectEventSubscription::~UniFiProtectEventSubscription()
{
    *m_alive = false;
    // Waiting readers wake up, see the subscription gone and end.
    notify();
    if (m_onEnd)
        m_onEnd();
}

void UniFiProtectEventSubscription::notify()
{
    auto waiters = std::move(m_waiters);
    m_waiters.clear();
    for (std::coroutine_handle<> waiter : waiters)
        QTimer::singleShot(0, [waiter] { waiter.resume(); });
    if (*m_alive)
        Q_EMIT changed();
}

void UniFiProtectEventSubscription::push(std::vector<EventStreamUpdate> batch)
{
    if (m_finished || batch.empty())
        return;
    const qsizetype size = qsizetype(batch.size());
    // A baseline of many cameras arrives as one batch; room for it and for live updates after it.
    if (size >= kBufferCapacity)
        m_capacity = std::max(m_capacity, size + kBufferCapacity);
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
        m_reportQueued = true;
    }
    notify();
}

void UniFiProtectEventSubscription::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    notify();
}

std::optional<EventStreamUpdate> UniFiProtectEventSubscription::takeUpdate()
{
    if (m_reportQueued) {
        m_reportQueued = false;
        return EventStreamStatus{EventStreamStatus::State::gap, bufferFilledText(), m_cameraIDs};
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
        // Caught up: the next overflow is a new episode with its own report.
        m_overflowing = false;
        m_capacity = kBufferCapacity;
    }
    return update;
}

QCoro::Task<std::optional<EventStreamUpdate>> UniFiProtectEventSubscription::nextUpdate()
{
    auto alive = m_alive;
    for (;;) {
        if (auto update = takeUpdate())
            co_return update;
        if (m_finished)
            co_return std::nullopt;
        co_await Waiting{this};
        if (!*alive)
            co_return std::nullopt;
    }
}

} // namespace orlentis
