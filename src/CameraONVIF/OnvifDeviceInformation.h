#pragma once

#include "Models/CameraDeviceIdentity.h"

#include <QString>

#include <optional>

namespace orlentis {

// What a device says about itself in GetDeviceInformation, as reported (untrimmed).
struct OnvifDeviceInformation {
    std::optional<QString> manufacturer;
    std::optional<QString> model;
    std::optional<QString> firmwareVersion;
    std::optional<QString> serialNumber;
    std::optional<QString> hardwareID;

    // Without endpoint reference or scopes; blank values become absent.
    CameraDeviceIdentity deviceIdentity() const
    {
        return CameraDeviceIdentity::make(std::nullopt, manufacturer, model, firmwareVersion, serialNumber, hardwareID,
                                          {});
    }
};

} // namespace orlentis
