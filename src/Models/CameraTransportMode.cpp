#include "Models/CameraTransportMode.h"

namespace orlentis {

QString rawValue(CameraTransportMode mode)
{
    return mode == CameraTransportMode::udp ? QStringLiteral("udp") : QStringLiteral("tcp");
}

QString title(CameraTransportMode mode)
{
    return rawValue(mode).toUpper();
}

std::optional<CameraTransportMode> cameraTransportModeFromRawValue(QStringView text)
{
    for (const CameraTransportMode mode : kAllCameraTransportModes) {
        if (text == rawValue(mode))
            return mode;
    }
    return std::nullopt;
}

} // namespace orlentis
