#include "CameraPersistence/SpaceConfigurationBackup.h"

namespace orlentis {

using namespace nimbra::json;

OfflineDefaultsKey<std::optional<SpaceConfigurationBackup>> SpaceConfigurationBackup::key()
{
    return {QStringLiteral("configuration.previous.v1"), std::nullopt};
}

std::optional<SpaceConfigurationBackup> SpaceConfigurationBackup::load(OfflineDefaultsStore& store)
{
    return store.valueSynchronously(key());
}

std::expected<void, StoreError> SpaceConfigurationBackup::save(OfflineDefaultsStore& store) const
{
    return store.setSynchronously(std::optional<SpaceConfigurationBackup>(*this), key());
}

std::expected<void, StoreError> SpaceConfigurationBackup::remove(OfflineDefaultsStore& store)
{
    return store.remove(key());
}

QJsonObject SpaceConfigurationBackup::toJson() const
{
    return {{QStringLiteral("spaceID"), spaceID.rawValue},
            {QStringLiteral("replacedAt"), dateValue(replacedAt)},
            {QStringLiteral("replacedBy"), replacedBy},
            {QStringLiteral("snapshot"), snapshot.toJson()}};
}

Decoded<SpaceConfigurationBackup> SpaceConfigurationBackup::fromJson(const QJsonObject& object)
{
    auto spaceID = requiredString(object, u"spaceID");
    if (!spaceID)
        return std::unexpected(spaceID.error());
    SpaceConfigurationBackup backup;
    backup.spaceID = SpaceID(*spaceID);
    if (!backup.spaceID.isWellFormed())
        return std::unexpected(invalidValue(u"spaceID"));
    auto replacedAt = requiredDate(object, u"replacedAt");
    if (!replacedAt)
        return std::unexpected(replacedAt.error());
    backup.replacedAt = *replacedAt;
    auto replacedBy = requiredString(object, u"replacedBy");
    if (!replacedBy)
        return std::unexpected(replacedBy.error());
    backup.replacedBy = *replacedBy;
    auto snapshotObject = requiredObject(object, u"snapshot");
    if (!snapshotObject)
        return std::unexpected(snapshotObject.error());
    auto snapshot = SpaceConfigurationSnapshot::fromJson(*snapshotObject);
    if (!snapshot)
        return std::unexpected(nested(snapshot.error(), u"snapshot"));
    backup.snapshot = std::move(*snapshot);
    return backup;
}

} // namespace orlentis
