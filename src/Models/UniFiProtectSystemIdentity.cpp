#include "Models/UniFiProtectSystemIdentity.h"

#include "Models/IdentifierText.h"
#include "NimbraCore/JsonFieldReader.h"

#include "NimbraCore/UnicodeText.h"

namespace orlentis {

namespace {

std::optional<QString> trimmedOrAbsent(const std::optional<QString>& text)
{
    return text ? nimbra::nonBlankTrimmed(*text) : std::nullopt;
}

} // namespace

UniFiProtectSystemIdentity UniFiProtectSystemIdentity::make(const std::optional<QString>& hardwareID,
                                                            const std::optional<QString>& macAddress,
                                                            const std::optional<QString>& hostID,
                                                            const std::optional<QString>& shortName)
{
    return {trimmedOrAbsent(hardwareID), trimmedOrAbsent(macAddress), trimmedOrAbsent(hostID), trimmedOrAbsent(shortName)};
}

const QStringList& UniFiProtectSystemIdentity::placeholders()
{
    static const QStringList values{
        QStringLiteral("unknown"), QStringLiteral("none"),     QStringLiteral("null"),
        QStringLiteral("n/a"),     QStringLiteral("na"),       QStringLiteral("0"),
        QStringLiteral("00000000"), QStringLiteral("00:00:00:00:00:00"), QStringLiteral("000000000000")};
    return values;
}

bool UniFiProtectSystemIdentity::isUsable(const std::optional<QString>& text)
{
    return usableIdentifierKey(text, placeholders()).has_value();
}

UniFiProtectSystemIdentity UniFiProtectSystemIdentity::merged(const std::optional<UniFiProtectSystemIdentity>& other) const
{
    if (!other)
        return *this;
    const auto pick = [](const std::optional<QString>& mine, const std::optional<QString>& theirs) {
        return theirs ? theirs : mine;
    };
    return make(pick(hardwareID, other->hardwareID), pick(macAddress, other->macAddress), pick(hostID, other->hostID),
                pick(shortName, other->shortName));
}

bool UniFiProtectSystemIdentity::matches(const std::optional<UniFiProtectSystemIdentity>& other) const
{
    if (!other)
        return false;
    const std::pair<const std::optional<QString>*, const std::optional<QString>*> fields[] = {
        {&hardwareID, &other->hardwareID}, {&macAddress, &other->macAddress}, {&hostID, &other->hostID}};
    for (const auto& [mine, theirs] : fields) {
        const auto mineKey = usableIdentifierKey(*mine, placeholders());
        const auto theirKey = usableIdentifierKey(*theirs, placeholders());
        if (mineKey && theirKey)
            return *mineKey == *theirKey;
    }
    return false;
}

QJsonObject UniFiProtectSystemIdentity::toJson() const
{
    QJsonObject object;
    nimbra::json::putOptional(object, QStringLiteral("hardwareID"), hardwareID);
    nimbra::json::putOptional(object, QStringLiteral("macAddress"), macAddress);
    nimbra::json::putOptional(object, QStringLiteral("hostID"), hostID);
    nimbra::json::putOptional(object, QStringLiteral("shortName"), shortName);
    return object;
}

nimbra::json::Decoded<UniFiProtectSystemIdentity> UniFiProtectSystemIdentity::fromJson(const QJsonObject& object)
{
    UniFiProtectSystemIdentity identity;
    nimbra::json::FieldReader reader(object);
    reader.optional(u"hardwareID", identity.hardwareID);
    reader.optional(u"macAddress", identity.macAddress);
    reader.optional(u"hostID", identity.hostID);
    reader.optional(u"shortName", identity.shortName);
    return reader.finish(identity);
}

} // namespace orlentis
