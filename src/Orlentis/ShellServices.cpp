#include "Orlentis/ShellServices.h"

#include "Orlentis/AccountModelService.h"

namespace orlentis {

ShellServices ShellServices::standard()
{
    // Each later subsystem installs its service here as it lands.
    ShellServices services;
    services.account = std::make_unique<AccountModelService>(AccountModel::production());
    return services;
}

} // namespace orlentis
