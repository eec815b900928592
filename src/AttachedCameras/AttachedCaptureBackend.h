#pragma once

#include "AttachedCameras/AttachedCaptureDevice.h"
#include "AttachedCameras/AttachedMicrophone.h"

#include <memory>
#include <vector>

namespace orlentis {

// Where attached cameras and the microphone come from: V4L2 and the sound server on a real
// machine, the synthetic devices in tests and on machines without a camera.
class AttachedCaptureBackend {
public:
    virtual ~AttachedCaptureBackend() = default;

    // The connected capture devices, in the platform's order.
    virtual std::vector<std::shared_ptr<AttachedCaptureDevice>> videoDevices() = 0;
    // The default microphone, or nullptr when there is none.
    virtual std::shared_ptr<AttachedMicrophone> defaultMicrophone() = 0;
};

} // namespace orlentis
