#include "Orlentis/NetworkDiscoveryServices.h"

#include "CameraONVIF/OnvifDiscoveryStore.h"
#include "CameraProtect/UniFiProtectDiscoveryStore.h"

namespace orlentis {

OnvifDiscoveryShellService::OnvifDiscoveryShellService()
    : m_store(std::make_unique<OnvifDiscoveryStore>(new OnvifDiscoveryService(new OnvifSystemPathSource)))
{
}

OnvifDiscoveryShellService::~OnvifDiscoveryShellService() = default;

void OnvifDiscoveryShellService::start()
{
    m_store->start();
}

void OnvifDiscoveryShellService::stop()
{
    m_store->stop();
}

void OnvifDiscoveryShellService::resumeFromBackground()
{
    m_store->resumeFromBackground();
}

UniFiProtectDiscoveryShellService::UniFiProtectDiscoveryShellService()
    : m_store(std::make_unique<UniFiProtectDiscoveryStore>(UniFiProtectDiscoveryStore::Options{}))
{
}

UniFiProtectDiscoveryShellService::~UniFiProtectDiscoveryShellService() = default;

void UniFiProtectDiscoveryShellService::start()
{
    m_store->start();
}

void UniFiProtectDiscoveryShellService::stop()
{
    m_store->stop();
}

} // namespace orlentis
