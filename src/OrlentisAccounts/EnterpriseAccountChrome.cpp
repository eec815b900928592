#include "OrlentisAccounts/EnterpriseAccountChrome.h"

namespace orlentis::EnterpriseAccountChrome {

bool isCorporateAdministrator(const std::optional<EnterpriseOrganization>& organization)
{
    return organization && organization->corporate
           && (organization->role == EnterpriseRole::owner || organization->role == EnterpriseRole::admin);
}

bool offersExport(bool appleAppSession, const std::optional<EnterpriseOrganization>& organization)
{
    return appleAppSession && isCorporateAdministrator(organization);
}

bool offersMembershipEditing(const std::optional<EnterpriseOrganization>& organization)
{
    return organization && organization->corporate && organization->role == EnterpriseRole::owner;
}

DeviceActions actions(bool corporateFleet, const DeviceInventory::Device& device, bool)
{
    if (!corporateFleet)
        return {.unregister = false, .remove = true};
    return {.unregister = !device.isReplacedDevice() && !device.isUnregisteredBlock(), .remove = false};
}

} // namespace orlentis::EnterpriseAccountChrome
