#include "CameraPersistence/SpaceEntry.h"

namespace orlentis {

using namespace nimbra::json;

OfflineDefaultsKey<QList<SpaceEntry>> SpaceEntry::listKey()
{
    return {QStringLiteral("spaces.v1"), {}};
}

OfflineDefaultsKey<std::optional<SpaceID>> SpaceEntry::activeKey()
{
    return {QStringLiteral("spaces.active.v1"), std::nullopt};
}

QJsonObject SpaceEntry::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id.rawValue);
    object.insert(QStringLiteral("displayName"), displayName);
    object.insert(QStringLiteral("mode"), QStringLiteral("local"));
    if (creatorDeviceID)
        object.insert(QStringLiteral("creatorDeviceID"), creatorDeviceID->rawValue);
    object.insert(QStringLiteral("createdAt"), dateValue(createdAt));
    object.insert(QStringLiteral("schemaVersion"), qint64(schemaVersion));
    return object;
}

Decoded<SpaceEntry> SpaceEntry::fromJson(const QJsonObject& object)
{
    SpaceEntry entry;
    auto id = requiredString(object, u"id");
    if (!id)
        return std::unexpected(id.error());
    entry.id = SpaceID(*id);
    if (!entry.id.isWellFormed())
        return std::unexpected(invalidValue(u"id"));
    auto name = optionalString(object, u"displayName");
    if (!name)
        return std::unexpected(name.error());
    entry.displayName = name->value_or(QStringLiteral("Home"));
    // Any mode text reads as local, the only mode there is; a non-text mode is malformed.
    if (auto mode = optionalString(object, u"mode"); !mode)
        return std::unexpected(mode.error());
    auto creator = optionalString(object, u"creatorDeviceID");
    if (!creator)
        return std::unexpected(creator.error());
    if (*creator)
        entry.creatorDeviceID = SpaceDeviceID(**creator);
    auto createdAt = optionalDate(object, u"createdAt");
    if (!createdAt)
        return std::unexpected(createdAt.error());
    entry.createdAt = createdAt->value_or(nimbra::Date::now());
    auto schemaVersion = optionalInt(object, u"schemaVersion");
    if (!schemaVersion)
        return std::unexpected(schemaVersion.error());
    entry.schemaVersion = schemaVersion->value_or(2);
    return entry;
}

} // namespace orlentis
