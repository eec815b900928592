#pragma once

#include "Orlentis/ShellServices.h"

#include <memory>

namespace orlentis {

// ONVIF cameras found by WS-Discovery on the computer's own networks.
class OnvifDiscoveryShellService : public DiscoveryService {
public:
    OnvifDiscoveryShellService();
    ~OnvifDiscoveryShellService() override;
    void start() override;
    void stop() override;
    void resumeFromBackground() override;
    OnvifDiscoveryStore* onvifStore() override { return m_store.get(); }

private:
    std::unique_ptr<OnvifDiscoveryStore> m_store;
};

// UniFi Protect consoles announced over DNS-SD; an active scan runs only when the user asks.
class UniFiProtectDiscoveryShellService : public DiscoveryService {
public:
    UniFiProtectDiscoveryShellService();
    ~UniFiProtectDiscoveryShellService() override;
    void start() override;
    void stop() override;
    UniFiProtectDiscoveryStore* uniFiProtectStore() override { return m_store.get(); }

private:
    std::unique_ptr<UniFiProtectDiscoveryStore> m_store;
};

} // namespace orlentis
