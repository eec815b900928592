#include "AttachedCameras/SyntheticCaptureBackend.h"

#include "AttachedCameras/SyntheticCaptureDevice.h"
#include "AttachedCameras/SyntheticMicrophone.h"

namespace orlentis {

SyntheticCaptureBackend::SyntheticCaptureBackend()
    : SyntheticCaptureBackend({std::make_shared<SyntheticCaptureDevice>()}, std::make_shared<SyntheticMicrophone>())
{
}

SyntheticCaptureBackend::SyntheticCaptureBackend(std::vector<std::shared_ptr<AttachedCaptureDevice>> devices,
                                                 std::shared_ptr<AttachedMicrophone> microphone)
    : m_devices(std::move(devices)), m_microphone(std::move(microphone))
{
}

std::vector<std::shared_ptr<AttachedCaptureDevice>> SyntheticCaptureBackend::videoDevices()
{
    std::lock_guard lock(m_mutex);
    return m_devices;
}

std::shared_ptr<AttachedMicrophone> SyntheticCaptureBackend::defaultMicrophone()
{
    std::lock_guard lock(m_mutex);
    return m_microphone;
}

} // namespace orlentis
