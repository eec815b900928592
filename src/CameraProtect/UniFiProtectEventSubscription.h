#pragma once

#include "Models/EventStreamUpdate.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUuid>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orlentis {

// One subscriber's stream of event updates from a Protect console. Updates arrive in batches
// (one message's descriptor/event pairs, or a connection's whole baseline); a consumer that falls
// behind loses whole oldest batches, never half a pair, and is told once per episode (until it
// has caught up) by a gap status at the front of what is left. The bound grows to hold a batch
// larger than it, so a big baseline never overflows at connect. Destroying the subscription ends
// it and removes the subscriber. Main thread.
class UniFiProtectEventSubscription : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype kBufferCapacity = 256;
    static QString bufferFilledText();

    // `cameraIDs` names the subscriber's cameras in its buffer-filled report; `onEnd` runs once
    // when the subscription is destroyed.
    UniFiProtectEventSubscription(std::vector<QUuid> cameraIDs, std::function<void()> onEnd, QObject* parent = nullptr);
    ~UniFiProtectEventSubscription() override;

    // Appends one batch; a finished subscription takes nothing.
    void push(std::vector<EventStreamUpdate> batch);
    // No update follows what is buffered.
    void finish();
    bool isFinished() const { return m_finished; }

    // The oldest buffered update, if any.
    std::optional<EventStreamUpdate> takeUpdate();
    // The next update, waiting for one; none once finished and drained.
    QCoro::Task<std::optional<EventStreamUpdate>> nextUpdate();
    qsizetype bufferedCount() const { return m_count; }
    const std::vector<QUuid>& cameraIDs() const { return m_cameraIDs; }
    void setCameraIDs(std::vector<QUuid> cameraIDs) { m_cameraIDs = std::move(cameraIDs); }

Q_SIGNALS:
    // An update was buffered, or the subscription finished.
    void changed();

private:
    struct Waiting {
        UniFiProtectEventSubscription* subscription;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { subscription->m_waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };
    void notify();

    std::vector<QUuid> m_cameraIDs;
    std::function<void()> m_onEnd;
    std::deque<std::deque<EventStreamUpdate>> m_batches;
    qsizetype m_count = 0;
    qsizetype m_capacity = kBufferCapacity;
    // The buffer-filled report stands first in the buffer until it is read.
    bool m_reportQueued = false;
    bool m_overflowing = false;
    bool m_finished = false;
    std::vector<std::coroutine_handle<>> m_waiters;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace orlentis
