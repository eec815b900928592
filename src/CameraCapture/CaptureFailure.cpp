#include "CameraCapture/CaptureFailure.h"

namespace orlentis {

nimbra::ErrorInfo CaptureFailure::errorInfo() const
{
    nimbra::ErrorInfo info;
    info.typeName = QStringLiteral("CameraCapture.CaptureFailure");
    info.localizedDescription = message;
    return info;
}

} // namespace orlentis
