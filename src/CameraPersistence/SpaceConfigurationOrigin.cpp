#include "CameraPersistence/SpaceConfigurationOrigin.h"

namespace orlentis {

using namespace nimbra::json;

OfflineDefaultsKey<std::optional<SpaceConfigurationOrigin>> SpaceConfigurationOrigin::key()
{
    return {QStringLiteral("configuration.origin.v1"), std::nullopt};
}

std::optional<SpaceConfigurationOrigin> SpaceConfigurationOrigin::load(OfflineDefaultsStore& store)
{
    return store.valueSynchronously(key());
}

std::expected<void, StoreError> SpaceConfigurationOrigin::save(OfflineDefaultsStore& store) const
{
    return store.setSynchronously(std::optional<SpaceConfigurationOrigin>(*this), key());
}

QJsonObject SpaceConfigurationOrigin::toJson() const
{
    return {{QStringLiteral("spaceID"), spaceID.rawValue},
            {QStringLiteral("senderName"), senderName},
            {QStringLiteral("receivedAt"), dateValue(receivedAt)},
            {QStringLiteral("fingerprint"), fingerprint}};
}

Decoded<SpaceConfigurationOrigin> SpaceConfigurationOrigin::fromJson(const QJsonObject& object)
{
    auto spaceID = requiredString(object, u"spaceID");
    if (!spaceID)
        return std::unexpected(spaceID.error());
    SpaceConfigurationOrigin origin;
    origin.spaceID = SpaceID(*spaceID);
    if (!origin.spaceID.isWellFormed())
        return std::unexpected(invalidValue(u"spaceID"));
    auto senderName = requiredString(object, u"senderName");
    if (!senderName)
        return std::unexpected(senderName.error());
    origin.senderName = *senderName;
    auto receivedAt = requiredDate(object, u"receivedAt");
    if (!receivedAt)
        return std::unexpected(receivedAt.error());
    origin.receivedAt = *receivedAt;
    auto fingerprint = requiredString(object, u"fingerprint");
    if (!fingerprint)
        return std::unexpected(fingerprint.error());
    origin.fingerprint = *fingerprint;
    return origin;
}

} // namespace orlentis
