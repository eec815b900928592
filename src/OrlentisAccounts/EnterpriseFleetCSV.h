#pragma once

#include "OrlentisAccounts/DeviceInventory.h"

namespace orlentis {

// The fleet as comma-separated text: UTF-8 without a byte order mark, records ended by a line
// feed. A field a spreadsheet would run as a formula gets an apostrophe in front.
namespace EnterpriseFleetCSV {
inline constexpr const char16_t* header = u"name,model,lastSeen,serial,deploymentState";

QString escape(const QString& field);
// One device as one record, without its line end.
QString line(const DeviceInventory::Device& device, nimbra::Date now);
// The records of a page, each followed by a line feed; empty for no devices.
QString page(const QList<DeviceInventory::Device>& devices, nimbra::Date now);
} // namespace EnterpriseFleetCSV

} // namespace orlentis
