#pragma once

#include "CameraONVIF/OnvifDiscoveryService.h"

#include <QObject>
#include <QThread>

#include <optional>

namespace orlentis {

// What the interface sees of discovery, on the main thread. Owns the service and the thread it
// runs on; requests are forwarded there, events come back as the three properties.
class OnvifDiscoveryStore : public QObject {
    Q_OBJECT
public:
    // Takes ownership of the service, which must not have a parent.
    explicit OnvifDiscoveryStore(OnvifDiscoveryService* service, QObject* parent = nullptr);
    ~OnvifDiscoveryStore() override;

    const QList<DiscoveredOnvifCamera>& cameras() const { return m_cameras; }
    bool isRunning() const { return m_isRunning; }
    const std::optional<QString>& lastError() const { return m_lastError; }

    void start();
    void stop();
    void probe();
    void pauseForBackground();
    void resumeFromBackground();

Q_SIGNALS:
    void camerasChanged();
    void isRunningChanged();
    void lastErrorChanged();

private:
    void invoke(std::function<void(OnvifDiscoveryService*)> call);

    QThread m_thread;
    OnvifDiscoveryService* m_service;
    QList<DiscoveredOnvifCamera> m_cameras;
    bool m_isRunning = false;
    bool m_listening = false;
    std::optional<QString> m_lastError;
};

} // namespace orlentis
