#include "CameraProtect/UniFiProtectCameraCandidate.h"

#include "Models/LocalizedStandardComparison.h"
#include "NimbraCore/UuidText.h"

#include <QStringList>

#include <algorithm>

namespace orlentis {

std::optional<UniFiProtectStreamOption> UniFiProtectStreamOption::fromReference(const UniFiProtectCameraReference& reference)
{
    if (!reference.channelID)
        return std::nullopt;
    UniFiProtectCameraChannelConfig channel;
    channel.id = *reference.channelID;
    channel.name = reference.channelName;
    channel.rtspAlias = reference.rtspAlias;
    channel.streamURL = reference.streamURL;
    channel.width = reference.videoWidth;
    channel.height = reference.videoHeight;
    channel.isRtspEnabled = reference.hasUsableRTSPReference();
    UniFiProtectCameraConfig camera;
    camera.id = reference.cameraID;
    camera.name = reference.cameraName;
    camera.mac = reference.cameraMAC;
    camera.host = reference.cameraHost;
    camera.channels = {channel};
    return UniFiProtectStreamOption{camera, channel};
}

QString UniFiProtectStreamOption::detail() const
{
    QStringList parts;
    if (channel.width && channel.height && *channel.width > 0 && *channel.height > 0)
        parts.append(QString::number(*channel.width) + u'x' + QString::number(*channel.height));
    if (channel.fps && *channel.fps > 0)
        parts.append(QString::number(*channel.fps) + QStringLiteral(" fps"));
    parts.append(channel.isUsableRTSPStream() ? QStringLiteral("RTSP enabled") : QStringLiteral("RTSP disabled"));
    return parts.join(QStringLiteral(" - "));
}

UniFiProtectCameraCandidate UniFiProtectCameraCandidate::make(const UniFiProtectSystemRecord& system,
                                                              const UniFiProtectCameraConfig& camera)
{
    UniFiProtectCameraCandidate candidate{system, camera, {}};
    for (const auto& channel : camera.channels)
        candidate.streams.append(UniFiProtectStreamOption{camera, channel});
    std::stable_sort(candidate.streams.begin(), candidate.streams.end(), [](const auto& a, const auto& b) {
        if (a.channel.id != b.channel.id)
            return a.channel.id < b.channel.id;
        return localizedStandardCompare(a.title(), b.title()) < 0;
    });
    return candidate;
}

QString UniFiProtectCameraCandidate::id() const
{
    return nimbra::uuidText(system.id) + u'-' + camera.id;
}

std::optional<UniFiProtectStreamOption> UniFiProtectCameraCandidate::defaultStream() const
{
    for (const auto& option : streams) {
        if (option.channel.isUsableRTSPStream())
            return option;
    }
    if (streams.isEmpty())
        return std::nullopt;
    return streams.first();
}

UniFiProtectCameraReference UniFiProtectCameraCandidate::reference(std::optional<std::int64_t> channelID) const
{
    std::optional<UniFiProtectStreamOption> chosen;
    if (channelID) {
        for (const auto& option : streams) {
            if (option.channel.id == *channelID) {
                chosen = option;
                break;
            }
        }
    }
    if (!chosen)
        chosen = defaultStream();
    const auto channel = chosen ? std::optional(chosen->channel) : std::nullopt;
    return UniFiProtectCameraReference::make(
        system.id, system.identity, camera.id, camera.mac, camera.displayName(), camera.host,
        channel ? std::optional(channel->id) : std::nullopt,
        channel ? std::optional(channel->displayName()) : std::nullopt, channel ? channel->rtspAlias : std::nullopt,
        channel ? channel->streamURL : std::nullopt, channel ? channel->width : std::nullopt,
        channel ? channel->height : std::nullopt);
}

} // namespace orlentis
