#include "CameraAutomation/CameraAutomationError.h"

namespace orlentis {

nimbra::ErrorInfo CameraAutomationError::errorInfo() const
{
    nimbra::ErrorInfo info;
    info.typeName = QStringLiteral("CameraAutomation.CameraAutomationError");
    info.localizedDescription = message;
    return info;
}

} // namespace orlentis
