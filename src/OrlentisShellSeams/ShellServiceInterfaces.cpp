#include "OrlentisShellSeams/ShellServiceInterfaces.h"

#include "CameraPlayback/OnvifStreamRegistry.h"

namespace orlentis {

void CameraSystemRegistries::invalidateOnvif(const CameraRecord& camera)
{
    OnvifStreamRegistry::shared().invalidate(camera);
}

} // namespace orlentis
