#pragma once

#include "AttachedCameras/AttachedCaptureBackend.h"

#include <mutex>

namespace orlentis {

// The synthetic test-pattern camera and sine microphone, or whatever devices a test puts in.
class SyntheticCaptureBackend final : public AttachedCaptureBackend {
public:
    SyntheticCaptureBackend();
    SyntheticCaptureBackend(std::vector<std::shared_ptr<AttachedCaptureDevice>> devices,
                            std::shared_ptr<AttachedMicrophone> microphone);

    std::vector<std::shared_ptr<AttachedCaptureDevice>> videoDevices() override;
    std::shared_ptr<AttachedMicrophone> defaultMicrophone() override;

private:
    std::mutex m_mutex;
    std::vector<std::shared_ptr<AttachedCaptureDevice>> m_devices;
    std::shared_ptr<AttachedMicrophone> m_microphone;
};

} // namespace orlentis
