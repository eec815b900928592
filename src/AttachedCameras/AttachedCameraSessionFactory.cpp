#include "AttachedCameras/AttachedCameraSessionFactory.h"

#include "AttachedCameras/AttachedCameraDiscovery.h"

namespace orlentis {

std::expected<std::unique_ptr<LiveStreamSession>, OrlentisError> AttachedCameraSessionFactory::makeSession(
    AttachedCameraReference reference, const QString& hostDeviceID)
{
    if (auto valid = AttachedCameraDiscovery::validateHost(reference, hostDeviceID); !valid)
        return std::unexpected(valid.error());
    if (!AttachedCameraDiscovery::isVideoAccessAuthorized()) {
        return std::unexpected(OrlentisError::invalidConfiguration(QStringLiteral(
            "Camera access is disabled. Your account may not open this computer\u2019s video devices; add it to "
            "the \u201cvideo\u201d group, sign in again, then open the camera again.")));
    }
    return std::make_unique<AttachedCameraSession>(std::move(reference));
}

} // namespace orlentis
