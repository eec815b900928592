#include "CameraONVIF/OnvifDiscoveryStore.h"

#include <QMetaObject>

namespace orlentis {

OnvifDiscoveryStore::OnvifDiscoveryStore(OnvifDiscoveryService* service, QObject* parent)
    : QObject(parent)
    , m_service(service)
{
    m_thread.setObjectName(QStringLiteral("Orlentis.OnvifDiscoveryService"));
    m_service->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_service, &QObject::deleteLater);
    connect(m_service, &OnvifDiscoveryService::snapshot, this, [this](const QList<DiscoveredOnvifCamera>& cameras) {
        if (!m_listening)
            return;
        m_cameras = cameras;
        Q_EMIT camerasChanged();
    });
    connect(m_service, &OnvifDiscoveryService::running, this, [this](bool isRunning) {
        if (!m_listening)
            return;
        m_isRunning = isRunning;
        Q_EMIT isRunningChanged();
        if (isRunning && m_lastError) {
            m_lastError.reset();
            Q_EMIT lastErrorChanged();
        }
    });
    connect(m_service, &OnvifDiscoveryService::error, this, [this](const QString& text) {
        if (!m_listening)
            return;
        m_lastError = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        Q_EMIT lastErrorChanged();
    });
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
    QMetaObject::invokeMethod(m_service, [service = m_service, call = std::move(call)] { call(service); },
                              Qt::QueuedConnection);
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
