#include "CameraProtect/UniFiProtectCameraConfig.h"

#include "CameraProtect/UniFiProtectJsonFields.h"
#include "CameraSupport/TypedName.h"

namespace orlentis {

namespace json = nimbra::json;
using namespace protect_json;

QJsonObject UniFiProtectCameraFeatureFlags::toJson() const
{
    QJsonObject object;
    putBool(object, QStringLiteral("isPtz"), isPtz);
    return object;
}

json::Decoded<UniFiProtectCameraFeatureFlags> UniFiProtectCameraFeatureFlags::fromJson(const QJsonObject& object)
{
    UniFiProtectCameraFeatureFlags flags;
    PROTECT_READ(flags.isPtz, optionalBool, "isPtz");
    return flags;
}

QString UniFiProtectCameraChannelConfig::displayName() const
{
    // The console's owner chose these texts: breaks become spaces, control characters go.
    const QString readable = TypedName::fromNetwork({name.value_or(QString()), videoId.value_or(QString())});
    return readable.isEmpty() ? QStringLiteral("Stream ") + QString::number(id) : readable;
}

bool UniFiProtectCameraChannelConfig::isUsableRTSPStream() const
{
    if (isRtspEnabled != true)
        return false;
    return (rtspAlias && !rtspAlias->trimmed().isEmpty()) || streamURL.has_value();
}

QJsonObject UniFiProtectCameraChannelConfig::toJson() const
{
    QJsonObject object;
    putInt(object, QStringLiteral("bitrate"), bitrate);
    putBool(object, QStringLiteral("enabled"), enabled);
    putInt(object, QStringLiteral("fps"), fps);
    putInt(object, QStringLiteral("height"), height);
    object.insert(QStringLiteral("id"), QJsonValue(qint64(id)));
    putBool(object, QStringLiteral("isRtspEnabled"), isRtspEnabled);
    putString(object, QStringLiteral("name"), name);
    putString(object, QStringLiteral("rtspAlias"), rtspAlias);
    putString(object, QStringLiteral("streamURL"), streamURL);
    putString(object, QStringLiteral("videoId"), videoId);
    putInt(object, QStringLiteral("width"), width);
    return object;
}

json::Decoded<UniFiProtectCameraChannelConfig> UniFiProtectCameraChannelConfig::fromJson(const QJsonObject& object)
{
    UniFiProtectCameraChannelConfig channel;
    PROTECT_READ(channel.bitrate, optionalInt, "bitrate");
    PROTECT_READ(channel.enabled, optionalBool, "enabled");
    PROTECT_READ(channel.fps, optionalInt, "fps");
    PROTECT_READ(channel.height, optionalInt, "height");
    PROTECT_READ(channel.id, requiredInt, "id");
    PROTECT_READ(channel.isRtspEnabled, optionalBool, "isRtspEnabled");
    PROTECT_READ(channel.name, optionalString, "name");
    PROTECT_READ(channel.rtspAlias, optionalString, "rtspAlias");
    PROTECT_READ(channel.streamURL, optionalString, "streamURL");
    PROTECT_READ(channel.videoId, optionalString, "videoId");
    PROTECT_READ(channel.width, optionalInt, "width");
    return channel;
}

QString UniFiProtectCameraConfig::displayName() const
{
    // The camera's name, else its model, else its address, made readable: the console's owner
    // chose them, and a name of only breaks or control characters must not blank the editor's field.
    const QString readable = TypedName::fromNetwork({name.value_or(QString()), type.value_or(QString()),
                                                     host.value_or(QString()), mac.value_or(QString())});
    if (!readable.isEmpty() || name || type || host || mac)
        return readable; // empty: callers give it their own default
    return TypedName::display(id);
}

std::optional<bool> UniFiProtectCameraConfig::isPTZ() const
{
    return featureFlags ? featureFlags->isPtz : std::nullopt;
}

bool UniFiProtectCameraConfig::appearsToBePTZ() const
{
    if (const auto flag = isPTZ())
        return *flag;
    return type && type->contains(QStringLiteral("PTZ"), Qt::CaseInsensitive);
}

QJsonObject UniFiProtectCameraConfig::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    putString(object, QStringLiteral("name"), name);
    putString(object, QStringLiteral("mac"), mac);
    putString(object, QStringLiteral("host"), host);
    putString(object, QStringLiteral("type"), type);
    putBool(object, QStringLiteral("isAdopted"), isAdopted);
    putBool(object, QStringLiteral("isThirdPartyCamera"), isThirdPartyCamera);
    putString(object, QStringLiteral("state"), state);
    putString(object, QStringLiteral("streamIssue"), streamIssue);
    putBool(object, QStringLiteral("isConnected"), isConnected);
    putBool(object, QStringLiteral("isMicEnabled"), isMicEnabled);
    if (featureFlags)
        object.insert(QStringLiteral("featureFlags"), featureFlags->toJson());
    QJsonArray list;
    for (const auto& channel : channels)
        list.append(channel.toJson());
    object.insert(QStringLiteral("channels"), list);
    return object;
}

json::Decoded<UniFiProtectCameraConfig> UniFiProtectCameraConfig::fromJson(const QJsonObject& object)
{
    UniFiProtectCameraConfig camera;
    PROTECT_READ(camera.id, requiredString, "id");
    PROTECT_READ(camera.name, optionalString, "name");
    PROTECT_READ(camera.mac, optionalString, "mac");
    PROTECT_READ(camera.host, optionalString, "host");
    PROTECT_READ(camera.type, optionalString, "type");
    PROTECT_READ(camera.isAdopted, optionalBool, "isAdopted");
    PROTECT_READ(camera.isThirdPartyCamera, optionalBool, "isThirdPartyCamera");
    PROTECT_READ(camera.state, optionalString, "state");
    PROTECT_READ(camera.streamIssue, optionalString, "streamIssue");
    PROTECT_READ(camera.isConnected, optionalBool, "isConnected");
    PROTECT_READ(camera.isMicEnabled, optionalBool, "isMicEnabled");
    if (!camera.isConnected && camera.state)
        camera.isConnected = *camera.state == QStringLiteral("CONNECTED");
    // A malformed flags object only costs the flags: PTZ detection falls back to the model name.
    if (const auto flags = json::optionalObject(object, QStringLiteral("featureFlags")); flags && *flags) {
        if (auto decoded = UniFiProtectCameraFeatureFlags::fromJson(**flags))
            camera.featureFlags = *decoded;
    }
    std::optional<QJsonArray> channels;
    PROTECT_READ(channels, optionalArray, "channels");
    if (channels) {
        for (const auto& element : *channels) {
            if (!element.isObject())
                continue;
            if (auto channel = UniFiProtectCameraChannelConfig::fromJson(element.toObject()))
                camera.channels.append(*channel);
        }
    }
    return camera;
}

json::Decoded<QList<UniFiProtectCameraConfig>> UniFiProtectCameraConfig::listFromJson(const QJsonValue& value)
{
    if (!value.isArray())
        return std::unexpected(json::wrongType(u""));
    QList<UniFiProtectCameraConfig> cameras;
    for (const auto& element : value.toArray()) {
        if (cameras.size() == kMaxCameras)
            break;
        if (!element.isObject())
            continue;
        if (auto camera = fromJson(element.toObject()))
            cameras.append(*camera);
    }
    return cameras;
}

} // namespace orlentis
