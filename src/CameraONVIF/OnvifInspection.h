#pragma once

#include "CameraONVIF/OnvifDeviceInformation.h"
#include "CameraONVIF/OnvifProfile.h"
#include "Models/CameraDeviceIdentity.h"

#include <QList>
#include <QUrl>

#include <optional>

namespace orlentis {

// What connecting the camera editor to a device found: the addresses really used, who the
// device is and its media profiles.
struct OnvifInspection {
    QUrl endpoint;
    QUrl mediaURL;
    CameraDeviceIdentity deviceIdentity;
    std::optional<OnvifDeviceInformation> information;
    QList<OnvifProfile> profiles;
};

} // namespace orlentis
