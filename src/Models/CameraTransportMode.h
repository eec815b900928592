#pragma once

#include <QString>

#include <array>
#include <optional>

namespace orlentis {

// The RTSP media transport a camera is asked for. Stored as its raw text, compared exactly.
enum class CameraTransportMode { tcp, udp };

inline constexpr std::array<CameraTransportMode, 2> kAllCameraTransportModes{CameraTransportMode::tcp,
                                                                             CameraTransportMode::udp};

// "tcp" / "udp"; also the mode's `id`.
QString rawValue(CameraTransportMode mode);
// The raw value in upper case.
QString title(CameraTransportMode mode);
// Nothing for any text but the exact raw values.
std::optional<CameraTransportMode> cameraTransportModeFromRawValue(QStringView text);

} // namespace orlentis
