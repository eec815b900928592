#include "SpaceMembership/SpaceDeviceRecord.h"

#include "NimbraCore/UnicodeText.h"

namespace orlentis {

using nimbra::json::ExactJsonValue;
namespace exact = nimbra::json::exact;

SpaceDeviceRecord::SpaceDeviceRecord(SpaceDeviceID id, QStringView displayName, QByteArray publicKey, SpaceRoles roles,
                                     SpaceDeviceStatus status, std::optional<SpaceDeviceID> addedByDeviceID,
                                     std::optional<SpaceDeviceID> removedByDeviceID, nimbra::Date createdAt,
                                     std::optional<nimbra::Date> updatedAt, std::optional<nimbra::Date> removedAt)
    : id(std::move(id))
    , displayName(normalizedName(displayName))
    , publicKey(std::move(publicKey))
    , roles(roles.isEmpty() ? SpaceRoles{SpaceRole::member} : roles)
    , status(status)
    , addedByDeviceID(std::move(addedByDeviceID))
    , removedByDeviceID(std::move(removedByDeviceID))
    , createdAt(createdAt)
    , updatedAt(updatedAt.value_or(createdAt))
    , removedAt(removedAt)
{
}

QString SpaceDeviceRecord::normalizedName(QStringView name)
{
    QString trimmed = nimbra::trimmedText(name);
    return trimmed.isEmpty() ? QStringLiteral("Device") : trimmed;
}

SpaceDeviceRecord SpaceDeviceRecord::markingRemoved(const SpaceDeviceID& by, nimbra::Date at) const
{
    SpaceDeviceRecord copy = *this;
    copy.status = SpaceDeviceStatus::removed;
    copy.removedByDeviceID = by;
    copy.removedAt = at;
    copy.updatedAt = at;
    return copy;
}

SpaceDeviceRecord SpaceDeviceRecord::markingLeft(nimbra::Date at) const
{
    SpaceDeviceRecord copy = *this;
    copy.status = SpaceDeviceStatus::left;
    copy.removedByDeviceID = id;
    copy.removedAt = at;
    copy.updatedAt = at;
    return copy;
}

SpaceDeviceRecord SpaceDeviceRecord::granting(SpaceRole role, nimbra::Date at) const
{
    SpaceDeviceRecord copy = *this;
    copy.roles.insert(role);
    copy.updatedAt = at;
    return copy;
}

std::optional<SpaceDeviceRecord> SpaceDeviceRecord::revoking(SpaceRole role, nimbra::Date at) const
{
    SpaceRoles remaining = roles;
    remaining.remove(role);
    if (remaining.isEmpty())
        return std::nullopt;
    std::optional<SpaceDeviceRecord> copy(*this);
    copy->roles = remaining;
    copy->updatedAt = at;
    return copy;
}

SpaceDeviceRecord SpaceDeviceRecord::renamed(QStringView name, nimbra::Date at) const
{
    SpaceDeviceRecord copy = *this;
    copy.displayName = normalizedName(name);
    copy.updatedAt = at;
    return copy;
}

SpaceEncoded SpaceDeviceRecord::toJson(SpaceJsonForm form) const
{
    ExactJsonValue json = ExactJsonValue::object();
    json.insert(QStringLiteral("id"), ExactJsonValue::string(id.rawValue));
    json.insert(QStringLiteral("displayName"), ExactJsonValue::string(displayName));
    json.insert(QStringLiteral("publicKey"), ExactJsonValue::string(QString::fromLatin1(publicKey.toBase64())));
    ExactJsonValue roleTexts = ExactJsonValue::array();
    for (const SpaceRole role : roles.ascending())
        roleTexts.append(ExactJsonValue::string(spaceRoleText(role)));
    json.insert(QStringLiteral("roles"), std::move(roleTexts));
    json.insert(QStringLiteral("status"), ExactJsonValue::string(spaceDeviceStatusText(status)));
    if (addedByDeviceID)
        json.insert(QStringLiteral("addedByDeviceID"), ExactJsonValue::string(addedByDeviceID->rawValue));
    if (removedByDeviceID)
        json.insert(QStringLiteral("removedByDeviceID"), ExactJsonValue::string(removedByDeviceID->rawValue));
    std::vector<std::pair<QStringView, nimbra::Date>> dates = {{u"createdAt", createdAt}, {u"updatedAt", updatedAt}};
    if (removedAt)
        dates.emplace_back(u"removedAt", *removedAt);
    for (const auto& [key, date] : dates) {
        auto value = SpaceDigest::date(date, form, key);
        if (!value)
            return std::unexpected(value.error());
        json.insert(key.toString(), std::move(*value));
    }
    return json;
}

nimbra::json::Decoded<SpaceDeviceRecord> SpaceDeviceRecord::fromJson(const ExactJsonValue& json)
{
    const auto id = exact::requiredString(json, u"id");
    if (!id)
        return std::unexpected(id.error());
    const auto name = exact::optionalString(json, u"displayName");
    if (!name)
        return std::unexpected(name.error());
    const auto publicKey = exact::requiredBase64(json, u"publicKey");
    if (!publicKey)
        return std::unexpected(publicKey.error());
    const auto roleTexts = exact::optionalArray(json, u"roles");
    if (!roleTexts)
        return std::unexpected(roleTexts.error());
    SpaceRoles roles;
    if (*roleTexts) {
        qsizetype index = 0;
        for (const ExactJsonValue& text : (*roleTexts)->elements()) {
            const auto role = text.kind() == ExactJsonValue::Kind::string ? spaceRoleFromText(text.stringValue()) : std::nullopt;
            if (!role) {
                const auto error = text.kind() == ExactJsonValue::Kind::string ? nimbra::json::invalidValue(u"") : nimbra::json::wrongType(u"");
                return std::unexpected(nimbra::json::nested(nimbra::json::nested(error, index), u"roles"));
            }
            roles.insert(*role);
            ++index;
        }
    }
    const auto statusText = exact::optionalString(json, u"status");
    if (!statusText)
        return std::unexpected(statusText.error());
    auto status = SpaceDeviceStatus::active;
    if (*statusText) {
        const auto read = spaceDeviceStatusFromText(**statusText);
        if (!read)
            return std::unexpected(nimbra::json::invalidValue(u"status"));
        status = *read;
    }
    const auto addedBy = exact::optionalString(json, u"addedByDeviceID");
    if (!addedBy)
        return std::unexpected(addedBy.error());
    const auto removedBy = exact::optionalString(json, u"removedByDeviceID");
    if (!removedBy)
        return std::unexpected(removedBy.error());
    const auto createdAt = SpaceDigest::requiredDate(json, u"createdAt");
    if (!createdAt)
        return std::unexpected(createdAt.error());
    const auto updatedAt = SpaceDigest::requiredDate(json, u"updatedAt");
    if (!updatedAt)
        return std::unexpected(updatedAt.error());
    const auto removedAt = SpaceDigest::optionalDate(json, u"removedAt");
    if (!removedAt)
        return std::unexpected(removedAt.error());
    auto deviceID = [](const std::optional<QString>& text) {
        return text ? std::optional<SpaceDeviceID>(SpaceDeviceID(*text)) : std::nullopt;
    };
    return SpaceDeviceRecord(SpaceDeviceID(*id), name->value_or(QStringLiteral("Device")), *publicKey, roles, status,
                             deviceID(*addedBy), deviceID(*removedBy), *createdAt, *updatedAt, *removedAt);
}

} // namespace orlentis
