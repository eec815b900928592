#include "Orlentis/ShellServices.h"

#include "Orlentis/AccountModelService.h"
#include "Orlentis/CameraSystemRegistriesShellService.h"
#include "Orlentis/CrashReporter.h"
#include "Orlentis/EventMonitoringShellService.h"
#include "Orlentis/NetworkDiscoveryServices.h"
#include "OrlentisLANSync/LANSyncShellService.h"
#include "OrlentisManaged/ManagedAccount.h"
#include "OrlentisManaged/ManagedConfigurationController.h"

namespace orlentis {

ShellServices ShellServices::standard()
{
    return standard(AccountModel::production());
}

ShellServices ShellServices::standard(std::unique_ptr<AccountModel> accountModel)
{
    ShellServices services;
    auto account = std::make_unique<AccountModelService>(std::move(accountModel));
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
    services.registries = std::make_unique<CameraSystemRegistriesShellService>();
    services.makeOnvifDiscovery = [] { return std::make_unique<OnvifDiscoveryShellService>(); };
    services.makeUniFiDiscovery = [] { return std::make_unique<UniFiProtectDiscoveryShellService>(); };
    services.makeEventMonitoring = [](CameraAutomationCatalog& catalog) {
        return std::make_unique<EventMonitoringShellService>(catalog);
    };
    return services;
}

} // namespace orlentis
