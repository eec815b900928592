#include "CameraEvents/UniFiProtectCameraEventStream.h"

#include "CameraProtect/UniFiProtectClient.h"

#include <QPointer>

namespace orlentis {

namespace {

std::vector<QUuid> identifiers(const std::vector<CameraRecord>& cameras)
{
    std::vector<QUuid> ids;
    ids.reserve(cameras.size());
    for (const CameraRecord& camera : cameras)
        ids.push_back(camera.id);
    return ids;
}

} // namespace

QString UniFiProtectCameraEventStream::overflowText()
{
    return QStringLiteral("Events exceeded the local queue capacity.");
}

UniFiProtectCameraEventStream::UniFiProtectCameraEventStream(UniFiProtectClient* client, std::vector<CameraRecord> cameras)
    : UniFiProtectCameraEventStream(
          [client = QPointer<UniFiProtectClient>(client)](const std::vector<CameraRecord>& cameras)
              -> std::unique_ptr<UniFiProtectEventSubscription> {
              if (!client)
                  return nullptr;
              return client->eventUpdates(cameras);
          },
          std::move(cameras))
{
}

UniFiProtectCameraEventStream::UniFiProtectCameraEventStream(Source source, std::vector<CameraRecord> cameras)
    : m_source(std::move(source))
    , m_cameras(std::move(cameras))
    , m_queue(overflowText(), identifiers(m_cameras))
{
    m_queue.finish();
}

UniFiProtectCameraEventStream::~UniFiProtectCameraEventStream()
{
    stopNow();
}

void UniFiProtectCameraEventStream::updates()
{
    stopNow();
    m_queue.reset();
    m_subscription = m_source(m_cameras);
    if (!m_subscription) {
        m_queue.finish();
        return;
    }
    m_connection = QObject::connect(m_subscription.get(), &UniFiProtectEventSubscription::changed,
                                    m_subscription.get(), [this] { copyWaiting(); });
    copyWaiting();
}

void UniFiProtectCameraEventStream::copyWaiting()
{
    if (!m_subscription)
        return;
    while (auto update = m_subscription->takeUpdate())
        m_queue.push(std::move(*update));
    if (m_subscription->isFinished()) {
        // The source ended by itself: what was waiting is delivered, then the updates end.
        dropSubscription();
        m_queue.finish();
    }
}

void UniFiProtectCameraEventStream::dropSubscription()
{
    QObject::disconnect(m_connection);
    // Later: this may run inside the subscription's own change signal.
    if (m_subscription)
        m_subscription.release()->deleteLater();
}

QCoro::Task<void> UniFiProtectCameraEventStream::stop()
{
    stopNow();
    co_return;
}

void UniFiProtectCameraEventStream::stopNow()
{
    dropSubscription();
    m_queue.finish();
}

} // namespace orlentis
