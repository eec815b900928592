#include "CameraLANSync/LANSyncDevice.h"

#include "NimbraCore/JsonFieldReader.h"

namespace orlentis {

QString LANSyncDevice::kind(const QString& model, const QString& platform)
{
    if (model.startsWith(QLatin1String("Mac")) || platform == QLatin1String("macOS"))
        return QStringLiteral("Mac");
    if (model.startsWith(QLatin1String("iPhone")))
        return QStringLiteral("iPhone");
    if (model.startsWith(QLatin1String("iPad")))
        return QStringLiteral("iPad");
    if (model.startsWith(QLatin1String("AppleTV")) || platform == QLatin1String("tvOS"))
        return QStringLiteral("Apple TV");
    if (model.startsWith(QLatin1String("RealityDevice")) || platform == QLatin1String("visionOS"))
        return QStringLiteral("Apple Vision Pro");
    if (!model.isEmpty())
        return model;
    return QStringLiteral("Device");
}

QString LANSyncDevice::symbol(const QString& model, const QString& platform)
{
    const QString k = kind(model, platform);
    if (k == QLatin1String("Mac"))
        return QStringLiteral("computer");
    if (k == QLatin1String("iPhone"))
        return QStringLiteral("phone");
    if (k == QLatin1String("iPad"))
        return QStringLiteral("input-tablet");
    // Apple TV, Vision Pro and every other kind show a display.
    return QStringLiteral("video-display");
}

QJsonObject LANSyncDevice::toJson() const
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("model"), model},
            {QStringLiteral("platform"), platform},
            {QStringLiteral("appVersion"), appVersion}};
}

nimbra::json::Decoded<LANSyncDevice> LANSyncDevice::fromJson(const QJsonObject& object)
{
    nimbra::json::FieldReader reader(object);
    LANSyncDevice device;
    reader.required(u"id", device.id);
    reader.required(u"name", device.name);
    reader.required(u"model", device.model);
    reader.required(u"platform", device.platform);
    reader.required(u"appVersion", device.appVersion);
    if (auto error = reader.error())
        return std::unexpected(*error);
    device.name.truncate(kMaxShownLength);
    device.model.truncate(kMaxShownLength);
    return device;
}

} // namespace orlentis
