#pragma once

#include "NimbraCore/Date.h"
#include "OrlentisAccounts/DeviceInventory.h"
#include "OrlentisDesign/SettingsRowContent.h"

namespace orlentis {

// The label of one row of an organization's fleet: the device's name, its platform symbol and a
// line with whether it is this device, its hardware, its deployment state, when it was last seen
// and its serial number. The fleet list wraps it in the row button that opens the device.
class EnterpriseDeviceRow : public SettingsRowContent {
    Q_OBJECT
public:
    EnterpriseDeviceRow(const DeviceInventory::Device& device, bool isThisDevice, QWidget* parent = nullptr);

    // "This device" (for this one), the model text (even empty), the deployment label, "Seen …"
    // when the last-seen date reads, and the serial when there is one, joined by " · ".
    static QString detailLine(const DeviceInventory::Device& device, bool isThisDevice, const nimbra::Date& now);
    // The row's texts as one, for the row button's accessible name.
    static QString accessibleText(const DeviceInventory::Device& device, bool isThisDevice, const nimbra::Date& now);
};

} // namespace orlentis
