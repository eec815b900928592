#include "SpaceMembership/SpaceDeviceStatus.h"

namespace orlentis {

QString spaceDeviceStatusText(SpaceDeviceStatus status)
{
    switch (status) {
    case SpaceDeviceStatus::active: return QStringLiteral("active");
    case SpaceDeviceStatus::removed: return QStringLiteral("removed");
    case SpaceDeviceStatus::left: return QStringLiteral("left");
    }
    return {};
}

std::optional<SpaceDeviceStatus> spaceDeviceStatusFromText(QStringView text)
{
    for (const auto status : {SpaceDeviceStatus::active, SpaceDeviceStatus::removed, SpaceDeviceStatus::left}) {
        if (text == spaceDeviceStatusText(status))
            return status;
    }
    return std::nullopt;
}

} // namespace orlentis
