#pragma once

#include "CameraONVIF/OnvifEventCameraBinding.h"
#include "CameraONVIF/OnvifEventNotification.h"
#include "CameraONVIF/OnvifEventResponses.h"
#include "CameraONVIF/OnvifEventTransport.h"
#include "CameraSupport/RepeatedWarning.h"
#include "Models/EventStreamUpdate.h"
#include "Models/EventUpdateQueue.h"
#include "NimbraCore/NimbraLogger.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUuid>

#include <chrono>
#include <coroutine>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace orlentis {

// Keeps one pull-point subscription open to the event service of one ONVIF device and turns what
// it reports into updates for the device's cameras: create, renew before expiry, long-poll pulls,
// and after any failure a gap status, an Unsubscribe and a doubling wait (1 s to 30 s). The wait
// goes back to 1 s only after a pull succeeded, so a device whose pulls always fail is not asked
// to re-verify and re-subscribe every second. Lives on the main thread; every request of one
// stream is sent one after the other.
class OnvifEventStream : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype kBufferCapacity = EventUpdateQueue::kDefaultCapacity;
    static constexpr qsizetype kMaxPropertyStates = 4096;

    struct Options {
        std::function<nimbra::Date()> now = [] { return nimbra::Date::now(); };
        // Waits on the monotonic clock; empty: Qt timers, ended early by stop().
        std::function<QCoro::Task<void>(std::chrono::milliseconds)> sleep;
    };

    OnvifEventStream(QUrl endpoint, QString username, QString password, QString connectionID,
                     std::vector<OnvifEventCameraBinding> cameras, QObject* parent = nullptr);
    OnvifEventStream(std::shared_ptr<OnvifEventTransport> transport, QString connectionID,
                     std::vector<OnvifEventCameraBinding> cameras, Options options, QObject* parent = nullptr);
    ~OnvifEventStream() override;

    // Starts the stream when none is running; a running one goes on unchanged.
    void updates();
    // Ends the run (Unsubscribe when subscribed, then the stopped status) and the stream.
    QCoro::Task<void> stop();
    bool isStreaming() const { return m_run != nullptr; }

    // The oldest buffered update (after a loss, one gap status first), if any.
    std::optional<EventStreamUpdate> takeUpdate() { return m_queue.takeUpdate(); }
    // The next update, waiting for one; none once the stream ended and nothing is left.
    QCoro::Task<std::optional<EventStreamUpdate>> nextUpdate() { return m_queue.nextUpdate(); }

    const QString& connectionID() const { return m_connectionID; }
    const std::vector<OnvifEventCameraBinding>& bindings() const { return m_bindings; }
    const std::map<QString, bool>& propertyStates() const { return m_propertyStates; }
    const std::map<QString, EventTypeDescriptor>& advertisedTypes() const { return m_advertisedTypes; }
    QUuid generation() const { return m_generation; }

    // One received notification: a descriptor and an event for every camera it concerns.
    void publish(const OnvifEventNotification& notification, const QList<OnvifProfile>& profiles);

Q_SIGNALS:
    // An update was buffered, or the stream ended.
    void changed();

private:
    struct Run {
        QUuid generation;
        bool cancelled = false;
        bool finished = false;
    };

    // Awaited by stop() until the run has ended; each waiter is resumed once, from the event loop, so a
    // reader never runs inside the run loop.
    struct NextChange {
        OnvifEventStream* stream;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { stream->m_waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };
    void notifyChanged();

    QCoro::Task<void> run(std::shared_ptr<Run> state);
    QCoro::Task<void> unsubscribe(OnvifPullPointSubscription subscription);
    QCoro::Task<bool> sleep(std::chrono::milliseconds duration, std::shared_ptr<Run> state);
    void emitUpdate(EventStreamUpdate update);
    void emitStatus(EventStreamStatus::State state, const QString& message = {});
    std::vector<QUuid> allCameraIDs() const;

    std::shared_ptr<OnvifEventTransport> m_transport;
    QString m_connectionID;
    std::vector<OnvifEventCameraBinding> m_bindings;
    Options m_options;
    nimbra::NimbraLogger m_logger{QStringLiteral("ONVIF")};
    RepeatedWarning m_beyondLimitWarning;
    std::shared_ptr<Run> m_run;
    bool m_hasStream = false;
    EventUpdateQueue m_queue;
    QUuid m_generation = QUuid::createUuid();
    std::map<QString, bool> m_propertyStates;
    std::map<QString, EventTypeDescriptor> m_advertisedTypes;
    std::vector<std::coroutine_handle<>> m_waiters;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace orlentis
