#pragma once

#include "AttachedCameras/AttachedCameraSession.h"

#include <expected>
#include <memory>

namespace orlentis {

// Makes the live source of an attached-camera record once the record is known to belong here.
// Synchronous: Linux has no camera permission prompt to wait for.
class AttachedCameraSessionFactory {
public:
    static std::expected<std::unique_ptr<LiveStreamSession>, OrlentisError> makeSession(AttachedCameraReference reference,
                                                                                        const QString& hostDeviceID);

    AttachedCameraSessionFactory() = delete;
};

} // namespace orlentis
