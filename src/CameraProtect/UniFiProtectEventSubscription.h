#pragma once

#include "Models/EventStreamUpdate.h"
#include "Models/EventUpdateQueue.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orlentis {

// One subscriber's stream of event updates from a Protect console. Updates arrive in batches
// (one message's descriptor/event pairs, or a connection's whole baseline) into the shared
// bounded queue: a consumer that falls behind loses whole oldest batches, never half a pair, and
// is told once per episode by a gap status at the front of what is left; a big baseline never
// overflows at connect. Destroying the subscription ends it and removes the subscriber. Main thread.
class UniFiProtectEventSubscription : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype kBufferCapacity = EventUpdateQueue::kDefaultCapacity;
    static QString bufferFilledText();

    // `cameraIDs` names the subscriber's cameras in its buffer-filled report; `onEnd` runs once
    // when the subscription is destroyed.
    UniFiProtectEventSubscription(std::vector<QUuid> cameraIDs, std::function<void()> onEnd, QObject* parent = nullptr);
    ~UniFiProtectEventSubscription() override;

    // Appends one batch; a finished subscription takes nothing.
    void push(std::vector<EventStreamUpdate> batch) { m_queue.push(std::move(batch)); }
    // No update follows what is buffered.
    void finish() { m_queue.finish(); }
    bool isFinished() const { return m_queue.isFinished(); }

    // The oldest buffered update, if any.
    std::optional<EventStreamUpdate> takeUpdate() { return m_queue.takeUpdate(); }
    // The next update, waiting for one; none once finished and drained.
    QCoro::Task<std::optional<EventStreamUpdate>> nextUpdate() { return m_queue.nextUpdate(); }
    qsizetype bufferedCount() const { return m_queue.bufferedCount(); }
    const std::vector<QUuid>& cameraIDs() const { return m_queue.cameraIDs(); }
    void setCameraIDs(std::vector<QUuid> cameraIDs) { m_queue.setCameraIDs(std::move(cameraIDs)); }

Q_SIGNALS:
    // An update was buffered, or the subscription finished.
    void changed();

private:
    std::function<void()> m_onEnd;
    EventUpdateQueue m_queue;
};

} // namespace orlentis
