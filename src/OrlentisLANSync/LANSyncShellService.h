#pragma once

#include "OrlentisLANSync/LANSyncCoordinator.h"
#include "OrlentisShellSeams/ShellServiceInterfaces.h"

#include <memory>

namespace orlentis {

// LAN sync as the application shell runs it: the coordinator, made once the catalogs exist,
// behind the shell's start, scene-phase and stop calls.
class LANSyncShellService final : public LANSyncService {
public:
    explicit LANSyncShellService(LANSyncCoordinator::Environment environment = {});
    ~LANSyncShellService() override;

    void install(LANSyncHooks hooks) override;
    void setBackgroundAllowsRunning(bool allowed) override;
    void updateRunning(bool hostedSpaceReadOnly) override;
    void stop() override;
    void refreshName() override;
    void observeManagedLock(std::function<bool()> hostedSpaceReadOnly) override;
    LanSyncOfferSource* offers() override;
    LocalConfigurationState localConfiguration() const override;

    // Null until install().
    LANSyncCoordinator* coordinator() const override { return m_coordinator.get(); }

private:
    LANSyncCoordinator::Environment m_environment;
    std::unique_ptr<LANSyncCoordinator> m_coordinator;
    std::unique_ptr<LanSyncOfferSource> m_offers;
};

} // namespace orlentis
