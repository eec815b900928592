#include "CameraPersistence/AutoStartTarget.h"

#include "NimbraCore/UuidText.h"

namespace orlentis {

namespace {

const QString kCameraKey = QStringLiteral("camera");
const QString kGroupKey = QStringLiteral("group");
const QString kPayloadKey = QStringLiteral("_0");

} // namespace

QJsonObject AutoStartTarget::toJson() const
{
    return {{kind == Kind::camera ? kCameraKey : kGroupKey, QJsonObject{{kPayloadKey, nimbra::uuidText(id)}}}};
}

nimbra::json::Decoded<AutoStartTarget> AutoStartTarget::fromJson(const QJsonObject& object)
{
    // A key present with null still counts: it names a case all the same.
    const bool hasCamera = object.contains(kCameraKey);
    if (hasCamera == object.contains(kGroupKey))
        return std::unexpected(nimbra::json::DecodeError{QString(), QStringLiteral("Invalid number of keys found, expected one.")});
    const QString& key = hasCamera ? kCameraKey : kGroupKey;
    auto payload = nimbra::json::requiredObject(object, key);
    if (!payload)
        return std::unexpected(payload.error());
    auto id = nimbra::json::requiredUuid(*payload, kPayloadKey);
    if (!id)
        return std::unexpected(nimbra::json::nested(id.error(), key));
    return AutoStartTarget{hasCamera ? Kind::camera : Kind::group, *id};
}

} // namespace orlentis
