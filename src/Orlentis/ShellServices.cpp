#include "Orlentis/ShellServices.h"

#include "CameraPlayback/OnvifStreamRegistry.h"
#include "Orlentis/AccountModelService.h"
#include "Orlentis/CrashReporter.h"
#include "Orlentis/LANSyncShellService.h"

namespace orlentis {

void CameraSystemRegistries::invalidateOnvif(const CameraRecord& camera)
{
    OnvifStreamRegistry::shared().invalidate(camera);
}

ShellServices ShellServices::standard()
{
    // Each later subsystem installs its service here as it lands.
    ShellServices services;
    services.account = std::make_unique<AccountModelService>(AccountModel::production());
    services.crashReporting = std::make_unique<CrashReporterStart>();
    services.lanSync = std::make_unique<LANSyncShellService>();
    return services;
}

} // namespace orlentis
