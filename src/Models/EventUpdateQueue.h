#pragma once

#include "Models/EventStreamUpdate.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUuid>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orlentis {

// The bounded hand-off between an event source and its reader, shared by every event stream. A
// reader that falls behind loses the oldest updates, never memory, and is told once per overflow
// episode (until it has caught up) by a gap status standing first in what is left; each source
// words that status itself. Updates pushed as one batch (a descriptor with its event, a
// connection's baseline) are kept or dropped whole, and a batch larger than the bound widens it
// until the reader catches up. Main thread; waiting readers resume from the event loop, never
// inside push().
class EventUpdateQueue {
public:
    static constexpr qsizetype kDefaultCapacity = 256;

    explicit EventUpdateQueue(QString gapMessage, std::vector<QUuid> cameraIDs = {},
                              qsizetype capacity = kDefaultCapacity);
    ~EventUpdateQueue();
    EventUpdateQueue(const EventUpdateQueue&) = delete;
    EventUpdateQueue& operator=(const EventUpdateQueue&) = delete;

    // Runs after every push, finish and reset (the owner's change signal).
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }
    const std::vector<QUuid>& cameraIDs() const { return m_cameraIDs; }
    void setCameraIDs(std::vector<QUuid> cameraIDs) { m_cameraIDs = std::move(cameraIDs); }
    qsizetype capacity() const { return m_baseCapacity; }

    // Appends one update, or one batch kept whole; a finished queue takes nothing. True when older
    // updates were dropped to make room.
    bool push(EventStreamUpdate update);
    bool push(std::vector<EventStreamUpdate> batch);
    // No update follows what is buffered.
    void finish();
    // Empty and open again, for a new run of the source.
    void reset();
    bool isFinished() const { return m_finished; }
    // Waiting updates, a pending gap status included.
    qsizetype bufferedCount() const { return m_count + (m_gapPending ? 1 : 0); }

    // The oldest waiting update (the gap status first after a loss), if any.
    std::optional<EventStreamUpdate> takeUpdate();
    // The next update, waiting for one; none once finished and drained, or when the queue is
    // destroyed meanwhile.
    QCoro::Task<std::optional<EventStreamUpdate>> nextUpdate();

private:
    struct Waiting {
        EventUpdateQueue* queue;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { queue->m_waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };
    void notify();

    QString m_gapMessage;
    std::vector<QUuid> m_cameraIDs;
    qsizetype m_baseCapacity;
    qsizetype m_capacity;
    std::deque<std::deque<EventStreamUpdate>> m_batches;
    qsizetype m_count = 0;
    bool m_gapPending = false;
    // From the first loss until the reader has caught up: later losses add no second report.
    bool m_overflowing = false;
    bool m_finished = false;
    std::function<void()> m_onChange;
    std::vector<std::coroutine_handle<>> m_waiters;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace orlentis
