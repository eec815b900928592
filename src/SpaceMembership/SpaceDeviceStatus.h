#pragma once

#include <QString>

#include <optional>

namespace orlentis {

// A device's standing in a Space.
enum class SpaceDeviceStatus { active, removed, left };

QString spaceDeviceStatusText(SpaceDeviceStatus status);
std::optional<SpaceDeviceStatus> spaceDeviceStatusFromText(QStringView text);

} // namespace orlentis
