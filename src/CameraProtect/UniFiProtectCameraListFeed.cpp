#include "CameraProtect/UniFiProtectCameraListFeed.h"

#include "CameraProtect/UniFiProtectClient.h"
#include "CameraProtect/UniFiProtectSessionRegistry.h"

namespace orlentis {

UniFiProtectCameraListFeed::UniFiProtectCameraListFeed(QObject* parent)
    : QObject(parent)
{
}

UniFiProtectCameraListFeed::UniFiProtectCameraListFeed(UniFiProtectSessionRegistry& registry,
                                                       QList<UniFiProtectSystemRecord> systems, bool forceRefresh,
                                                       bool retryAuthentication, QObject* parent)
    : QObject(parent)
    , m_registry(&registry)
    , m_systems(std::move(systems))
    , m_forceRefresh(forceRefresh)
    , m_retryAuthentication(retryAuthentication)
{
}

UniFiProtectCameraListFeed::~UniFiProtectCameraListFeed()
{
    for (const auto& client : m_observed) {
        if (client)
            client->removeListObserver();
    }
}

void UniFiProtectCameraListFeed::start()
{
    if (m_started || !m_registry)
        return;
    m_started = true;
    for (const auto& system : m_systems) {
        UniFiProtectClient* client = m_registry->client(system);
        connect(client, &UniFiProtectClient::listStateChanged, this, &UniFiProtectCameraListFeed::publish);
        m_observed.append(client);
        // A refused login stays refused while cooling down; the state then carries that error.
        if (m_retryAuthentication)
            (void)client->retryAuthentication();
        client->addListObserver();
        client->refreshIfNeeded(m_forceRefresh);
    }
}

void UniFiProtectCameraListFeed::publish(const UniFiProtectCameraListState& state)
{
    Q_EMIT stateReceived(state);
}

} // namespace orlentis
