#include "AttachedCameras/AttachedCameraDevice.h"

#include "AttachedCameras/AttachedCameraDiscovery.h"

namespace orlentis {

std::optional<AttachedCameraFormat> AttachedCameraDevice::defaultFormat() const
{
    return AttachedCameraDiscovery::preferredFormat(formats);
}

} // namespace orlentis
