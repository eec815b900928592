#pragma once

#include <QString>

namespace orlentis {

// How the camera's RTP is framed: UniFi Protect's H.265 access units end where the RTP timestamp
// changes rather than at the marker bit.
enum class RtspRtpBehavior { standard, uniFiProtect };

inline QString description(RtspRtpBehavior behavior)
{
    return behavior == RtspRtpBehavior::uniFiProtect ? QStringLiteral("uniFiProtect") : QStringLiteral("standard");
}

} // namespace orlentis
