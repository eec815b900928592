#include "Orlentis/ShellServices.h"

#include "Orlentis/AccountModelService.h"
#include "Orlentis/CrashReporter.h"
#include "Orlentis/EventMonitoringShellService.h"
#include "Orlentis/NetworkDiscoveryServices.h"
#include "OrlentisAccounts/BackendConfiguration.h"
#include "OrlentisLANSync/LANSyncShellService.h"
#include "OrlentisManaged/ManagedAccount.h"
#include "OrlentisManaged/ManagedConfigurationController.h"

namespace orlentis {

ShellServices ShellServices::standard()
{
    // Each later subsystem installs its service here as it lands.
    ShellServices services;
    auto account = std::make_unique<AccountModelService>(AccountModel::production());
    auto* managedAccount = new AccountModelManagedAccount(account->model());
    ManagedConfigurationController::Environment managedEnvironment;
    managedEnvironment.account = managedAccount;
    auto managed = std::make_unique<ManagedConfigurationController>(std::move(managedEnvironment));
    // The controller is destroyed before the account service (declared after it).
    managedAccount->setParent(managed.get());
    services.account = std::move(account);
    services.managed = std::move(managed);
    services.crashReporting = std::make_unique<CrashReporterStart>();
    services.lanSync = std::make_unique<LANSyncShellService>();
    // A test host (and the demo) talks to local peers only: no probes or browsing on the networks.
    if (!BackendConfiguration::isTestHost()) {
        services.makeOnvifDiscovery = [] { return std::make_unique<OnvifDiscoveryShellService>(); };
        services.makeUniFiDiscovery = [] { return std::make_unique<UniFiProtectDiscoveryShellService>(); };
    }
    services.makeEventMonitoring = [](CameraAutomationCatalog& catalog) {
        return std::make_unique<EventMonitoringShellService>(catalog);
    };
    return services;
}

} // namespace orlentis
