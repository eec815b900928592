#include "CameraONVIF/OnvifDiscoveryStore.h"

#include "NimbraCore/QueuedCall.h"

#include <QMetaObject>

namespace orlentis {

OnvifDiscoveryStore::OnvifDiscoveryStore(OnvifDiscoveryService* service, QObject* parent)
    : QObject(parent)
    , m_service(service)
{
    m_thread.setObjectName(QStringLiteral("Orlentis.OnvifDiscoveryService"));
    m_service->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_service, &QObject::deleteLater);
    // The service's signals are handed from its thread with queueCall, whose hand-off a sanitizer
    // sees as well, and applied on the store's thread.
    connect(
        m_service, &OnvifDiscoveryService::snapshot, m_service,
        [this](const QList<DiscoveredOnvifCamera>& cameras) {
            nimbra::queueCall(this, [this, cameras] {
                if (!m_listening)
                    return;
                m_cameras = cameras;
                Q_EMIT camerasChanged();
            });
        },
        Qt::DirectConnection);
    connect(
        m_service, &OnvifDiscoveryService::running, m_service,
        [this](bool isRunning) {
            nimbra::queueCall(this, [this, isRunning] {
                if (!m_listening)
                    return;
                m_isRunning = isRunning;
                Q_EMIT isRunningChanged();
                if (isRunning && m_lastError) {
                    m_lastError.reset();
                    Q_EMIT lastErrorChanged();
                }
            });
        },
        Qt::DirectConnection);
    connect(
        m_service, &OnvifDiscoveryService::error, m_service,
        [this](const QString& text) {
            nimbra::queueCall(this, [this, text] {
                if (!m_listening)
                    return;
                m_lastError = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
                Q_EMIT lastErrorChanged();
            });
        },
        Qt::DirectConnection);
    m_thread.start();
}

OnvifDiscoveryStore::~OnvifDiscoveryStore()
{
    invoke([](OnvifDiscoveryService* service) { service->stop(); });
    m_thread.quit();
    m_thread.wait();
}

void OnvifDiscoveryStore::invoke(std::function<void(OnvifDiscoveryService*)> call)
{
    nimbra::queueCall(m_service, [service = m_service, call = std::move(call)] { call(service); });
}

void OnvifDiscoveryStore::start()
{
    m_listening = true;
    invoke([](OnvifDiscoveryService* service) { service->start(); });
}

void OnvifDiscoveryStore::stop()
{
    // The store keeps its last values; events still in flight are ignored.
    m_listening = false;
    invoke([](OnvifDiscoveryService* service) { service->stop(); });
}

void OnvifDiscoveryStore::probe()
{
    invoke([](OnvifDiscoveryService* service) { service->probe(); });
}

void OnvifDiscoveryStore::pauseForBackground()
{
    invoke([](OnvifDiscoveryService* service) { service->pause(QStringLiteral("app entered background")); });
}

void OnvifDiscoveryStore::resumeFromBackground()
{
    start();
    invoke([](OnvifDiscoveryService* service) { service->resume(QStringLiteral("app became active")); });
}

} // namespace orlentis
