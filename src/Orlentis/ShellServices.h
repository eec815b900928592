#pragma once

#include "Orlentis/Updater.h"
#include "OrlentisShellSeams/ShellServiceInterfaces.h"

#include <functional>
#include <memory>

namespace orlentis {

class AccountModel;
class UniFiProtectConsoleAddressUpdater;

// The services the application object runs. The three factories make their object on first use.
struct ShellServices {
    std::unique_ptr<AccountService> account = std::make_unique<AccountService>();
    std::unique_ptr<LANSyncService> lanSync = std::make_unique<LANSyncService>();
    std::unique_ptr<ManagedDeploymentService> managed = std::make_unique<ManagedDeploymentService>();
    std::unique_ptr<CameraSystemRegistries> registries = std::make_unique<CameraSystemRegistries>();
    std::unique_ptr<CrashReporting> crashReporting = std::make_unique<CrashReporting>();
    // Stops every live playback at quit; null means the application's own playback windows.
    std::unique_ptr<PlaybackSessions> playback;
    std::function<std::unique_ptr<DiscoveryService>()> makeOnvifDiscovery = [] { return std::make_unique<DiscoveryService>(); };
    std::function<std::unique_ptr<DiscoveryService>()> makeUniFiDiscovery = [] { return std::make_unique<DiscoveryService>(); };
    // Moves stored Protect consoles to where discovery finds them; empty: the standard one.
    std::function<std::unique_ptr<UniFiProtectConsoleAddressUpdater>()> makeUniFiAddressUpdater;
    // The update framework; the system's package manager updates our builds.
    std::function<std::unique_ptr<Updater>()> makeUpdater = [] { return std::make_unique<NullUpdater>(); };
    // Made once, over the application's automation catalog.
    std::function<std::unique_ptr<EventMonitoringService>(CameraAutomationCatalog&)> makeEventMonitoring =
        [](CameraAutomationCatalog&) { return std::make_unique<EventMonitoringService>(); };

    // The services this build has, over the live account model or the one given.
    static ShellServices standard();
    static ShellServices standard(std::unique_ptr<AccountModel> accountModel);
};

} // namespace orlentis
