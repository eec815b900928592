#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace orlentis {

// A camera of the application that belongs to a monitored ONVIF device.
struct OnvifEventCameraBinding {
    QUuid cameraID;
    std::optional<QString> profileToken; // absent: the device's first media profile
    bool allowDeviceWideEvents = false;  // also receives events about the whole device

    bool operator==(const OnvifEventCameraBinding&) const = default;
};

} // namespace orlentis
