#include "OrlentisAccountUI/EnterpriseDeviceRow.h"

#include "OrlentisAccountUI/DeviceViews.h"
#include "OrlentisDesign/LibraryPalette.h"

namespace orlentis {

EnterpriseDeviceRow::EnterpriseDeviceRow(const DeviceInventory::Device& device, bool isThisDevice, QWidget* parent)
    : SettingsRowContent(device.name, detailLine(device, isThisDevice, nimbra::Date::now()),
                         deviceText::deviceSymbol(device.platform), LibraryPalette::accent(), SettingsRowRole::none,
                         std::nullopt, SettingsRowAccessory::disclosure, nullptr, parent)
{
    setObjectName(QStringLiteral("enterpriseDeviceRow"));
}

QString EnterpriseDeviceRow::detailLine(const DeviceInventory::Device& device, bool isThisDevice, const nimbra::Date& now)
{
    QStringList parts;
    if (isThisDevice)
        parts << QStringLiteral("This device");
    parts << device.model << device.fleetDeploymentLabel(now);
    if (const auto seen = device.lastSeenDate())
        parts << deviceText::seenText(*seen, now);
    if (device.serial && !device.serial->isEmpty())
        parts << *device.serial;
    return parts.join(QStringLiteral(" · "));
}

QString EnterpriseDeviceRow::accessibleText(const DeviceInventory::Device& device, bool isThisDevice, const nimbra::Date& now)
{
    return device.name + QStringLiteral(", ") + detailLine(device, isThisDevice, now);
}

} // namespace orlentis
