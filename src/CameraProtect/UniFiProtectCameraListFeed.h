#pragma once

#include "CameraProtect/UniFiProtectCameraListState.h"

#include <QList>
#include <QObject>
#include <QPointer>

namespace orlentis {

class UniFiProtectClient;
class UniFiProtectSessionRegistry;

// The camera lists of some consoles as they change: each console's current state first, then one
// state per change while it refreshes, fetches stream addresses, succeeds or fails. A failure is
// a state's `error`, never the end of the feed. Destroying the feed is how its consumer stops
// listening; nothing is delivered afterwards. Main thread only.
class UniFiProtectCameraListFeed : public QObject {
    Q_OBJECT

public:
    explicit UniFiProtectCameraListFeed(QObject* parent = nullptr);
    ~UniFiProtectCameraListFeed() override;

    // Observes the registry's clients of `systems` once `start()` runs; `retryAuthentication`
    // clears a remembered refused login first, `forceRefresh` reloads even a fresh list.
    UniFiProtectCameraListFeed(UniFiProtectSessionRegistry& registry, QList<UniFiProtectSystemRecord> systems,
                               bool forceRefresh, bool retryAuthentication, QObject* parent = nullptr);

    // Call after connecting to `stateReceived`: the current states are delivered at once.
    void start();
    // Delivers one state; scripted feeds in tests call it themselves.
    void publish(const UniFiProtectCameraListState& state);

Q_SIGNALS:
    void stateReceived(const orlentis::UniFiProtectCameraListState& state);

private:
    UniFiProtectSessionRegistry* m_registry = nullptr;
    QList<UniFiProtectSystemRecord> m_systems;
    bool m_forceRefresh = false;
    bool m_retryAuthentication = false;
    bool m_started = false;
    QList<QPointer<UniFiProtectClient>> m_observed;
};

} // namespace orlentis
