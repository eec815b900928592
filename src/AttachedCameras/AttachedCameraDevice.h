#pragma once

#include "Models/AttachedCameraFormat.h"

#include <QString>

#include <optional>
#include <vector>

namespace orlentis {

// A camera attached to this computer with the formats the application offers for it.
struct AttachedCameraDevice {
    QString id;   // what a reference stores as `captureDeviceID`
    QString name; // for display
    std::vector<AttachedCameraFormat> formats; // widest, tallest, fastest first; may be empty

    // The preferred format, or nothing when `formats` is empty.
    std::optional<AttachedCameraFormat> defaultFormat() const;

    bool operator==(const AttachedCameraDevice&) const = default;
};

} // namespace orlentis
