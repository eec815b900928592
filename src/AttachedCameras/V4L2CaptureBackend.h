#pragma once

#include "AttachedCameras/AttachedCaptureBackend.h"

namespace orlentis {

// The machine's own devices: V4L2 capture nodes and the sound server's default microphone.
class V4L2CaptureBackend final : public AttachedCaptureBackend {
public:
    std::vector<std::shared_ptr<AttachedCaptureDevice>> videoDevices() override;
    std::shared_ptr<AttachedMicrophone> defaultMicrophone() override;
};

} // namespace orlentis
