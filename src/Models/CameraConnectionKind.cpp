#include "Models/CameraConnectionKind.h"

namespace orlentis {

QString rawValue(CameraConnectionKind kind)
{
    switch (kind) {
    case CameraConnectionKind::onvif: return QStringLiteral("onvif");
    case CameraConnectionKind::rtsp: return QStringLiteral("rtsp");
    case CameraConnectionKind::uniFiProtect: return QStringLiteral("uniFiProtect");
    case CameraConnectionKind::rhombus: return QStringLiteral("rhombus");
    case CameraConnectionKind::attached: return QStringLiteral("attached");
    }
    return {};
}

QString title(CameraConnectionKind kind)
{
    switch (kind) {
    case CameraConnectionKind::onvif: return QStringLiteral("ONVIF");
    case CameraConnectionKind::rtsp: return QStringLiteral("RTSP URL");
    case CameraConnectionKind::uniFiProtect: return QStringLiteral("UniFi Protect");
    case CameraConnectionKind::rhombus: return QStringLiteral("Rhombus");
    case CameraConnectionKind::attached: return QStringLiteral("Attached / USB");
    }
    return {};
}

std::optional<CameraConnectionKind> cameraConnectionKindFromRawValue(QStringView text)
{
    for (const CameraConnectionKind kind : kAllCameraConnectionKinds) {
        if (text == rawValue(kind))
            return kind;
    }
    return std::nullopt;
}

} // namespace orlentis
