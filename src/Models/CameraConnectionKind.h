#pragma once

#include <QString>

#include <array>
#include <optional>

namespace orlentis {

// How a camera is reached. Stored as its raw text, compared exactly.
enum class CameraConnectionKind { onvif, rtsp, uniFiProtect, rhombus, attached };

inline constexpr std::array<CameraConnectionKind, 5> kAllCameraConnectionKinds{
    CameraConnectionKind::onvif, CameraConnectionKind::rtsp, CameraConnectionKind::uniFiProtect,
    CameraConnectionKind::rhombus, CameraConnectionKind::attached};

// The stored text; also the kind's `id`.
QString rawValue(CameraConnectionKind kind);
// The label shown to the user.
QString title(CameraConnectionKind kind);
std::optional<CameraConnectionKind> cameraConnectionKindFromRawValue(QStringView text);

} // namespace orlentis
