#pragma once

#include "OrlentisAccounts/DeviceInventory.h"
#include "OrlentisAccounts/EnterpriseOrganization.h"

namespace orlentis {

// Who may do what in the organization part of the account pane.
namespace EnterpriseAccountChrome {
inline constexpr const char16_t* lastOwnerRefusal = u"The organization must keep at least one owner.";

struct DeviceActions {
    bool unregister = false; // from the organization's fleet
    bool remove = false;     // from the person's own device list
    bool operator==(const DeviceActions&) const = default;
};

// A corporate organization the account owns or administers.
bool isCorporateAdministrator(const std::optional<EnterpriseOrganization>& organization);
bool offersExport(bool appleAppSession, const std::optional<EnterpriseOrganization>& organization);
// Only owners change the membership.
bool offersMembershipEditing(const std::optional<EnterpriseOrganization>& organization);
// On a fleet, a device already blocked (unregistered or replaced) cannot be unregistered again;
// on the person's own list every device may be removed.
DeviceActions actions(bool corporateFleet, const DeviceInventory::Device& device, bool isThisDevice);
} // namespace EnterpriseAccountChrome

} // namespace orlentis
