#pragma once

#include "CameraEvents/CameraEventStream.h"
#include "CameraProtect/UniFiProtectEventSubscription.h"
#include "Models/CameraRecord.h"
#include "Models/EventUpdateQueue.h"

#include <QMetaObject>

#include <functional>
#include <memory>
#include <vector>

namespace orlentis {

class UniFiProtectClient;

// The events of one UniFi Protect system's client, for the given cameras, as a coordinator's
// event stream. The client's subscription is read as soon as it has something, into this
// stream's own bounded queue, so a slow reader is told in this stream's words. Main thread.
class UniFiProtectCameraEventStream final : public CameraEventStream {
public:
    // Subscribes to the client's events for the cameras (UniFiProtectClient::eventUpdates).
    using Source = std::function<std::unique_ptr<UniFiProtectEventSubscription>(const std::vector<CameraRecord>&)>;

    static QString overflowText();

    UniFiProtectCameraEventStream(UniFiProtectClient* client, std::vector<CameraRecord> cameras);
    UniFiProtectCameraEventStream(Source source, std::vector<CameraRecord> cameras);
    ~UniFiProtectCameraEventStream() override;

    // A second call ends the previous run and subscribes again.
    void updates() override;
    QCoro::Task<std::optional<EventStreamUpdate>> nextUpdate() override { return m_queue.nextUpdate(); }
    QCoro::Task<void> stop() override;
    void stopNow();
    qsizetype bufferedCount() const { return m_queue.bufferedCount(); }

private:
    void copyWaiting();
    void dropSubscription();

    Source m_source;
    std::vector<CameraRecord> m_cameras;
    EventUpdateQueue m_queue;
    std::unique_ptr<UniFiProtectEventSubscription> m_subscription;
    QMetaObject::Connection m_connection;
};

} // namespace orlentis
