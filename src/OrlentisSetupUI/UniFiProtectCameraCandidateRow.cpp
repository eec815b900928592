#include "OrlentisSetupUI/UniFiProtectCameraCandidateRow.h"

#include <algorithm>

namespace orlentis {

QString UniFiProtectCameraCandidateRow::detailText() const
{
    const auto& camera = candidate.camera;
    if (camera.isAdopted == false)
        return QStringLiteral("Discovered \u00B7 Adopt this camera in Protect to use it here");
    if (camera.isConnected == false)
        return QStringLiteral("Offline in Protect");
    if (checkingStreams)
        return QStringLiteral("Checking streams\u2026");
    if (camera.streamIssue)
        return *camera.streamIssue;
    const auto usable = std::count_if(candidate.streams.begin(), candidate.streams.end(),
                                      [](const auto& option) { return option.channel.isUsableRTSPStream(); });
    if (usable > 0)
        return QString::number(usable) + (usable == 1 ? QStringLiteral(" RTSP-enabled quality") : QStringLiteral(" RTSP-enabled qualities"));
    if (candidate.system.usesAPIKey())
        return QStringLiteral("Connected \u00B7 No stream enabled");
    return QStringLiteral("No stream enabled \u00B7 Enable RTSP in Protect");
}

} // namespace orlentis
