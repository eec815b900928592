#include "SpaceMembership/SpaceRecord.h"

#include "NimbraCore/UnicodeText.h"
#include "SpaceMembership/SpaceNamespace.h"

namespace orlentis {

using nimbra::json::ExactJsonValue;
namespace exact = nimbra::json::exact;

SpaceRecord::SpaceRecord(SpaceID id, QStringView displayName, SpaceSettings settings, std::int64_t schemaVersion,
                         std::optional<SpaceDeviceID> creatorDeviceID, std::optional<QString> tailnetNamespace,
                         std::vector<SpaceMembershipHead> membershipHeads, nimbra::Date createdAt,
                         std::optional<nimbra::Date> updatedAt)
    : id(std::move(id))
    , displayName(normalizedName(displayName))
    , settings(settings)
    , schemaVersion(schemaVersion)
    , creatorDeviceID(std::move(creatorDeviceID))
    , tailnetNamespace(tailnetNamespace ? *tailnetNamespace : SpaceNamespace::headscaleUserName(this->id))
    , membershipHeads(SpaceMembershipHead::normalized(std::move(membershipHeads)))
    , createdAt(createdAt)
    , updatedAt(updatedAt.value_or(createdAt))
{
}

QString SpaceRecord::normalizedName(QStringView name)
{
    QString trimmed = nimbra::trimmedText(name);
    return trimmed.isEmpty() ? QStringLiteral("Home") : trimmed;
}

SpaceEncoded SpaceRecord::toJson(SpaceJsonForm form) const
{
    ExactJsonValue json = ExactJsonValue::object();
    json.insert(QStringLiteral("id"), ExactJsonValue::string(id.rawValue));
    json.insert(QStringLiteral("displayName"), ExactJsonValue::string(displayName));
    json.insert(QStringLiteral("settings"), settings.toJson());
    json.insert(QStringLiteral("schemaVersion"), ExactJsonValue::integer(schemaVersion));
    if (creatorDeviceID)
        json.insert(QStringLiteral("creatorDeviceID"), ExactJsonValue::string(creatorDeviceID->rawValue));
    json.insert(QStringLiteral("tailnetNamespace"), ExactJsonValue::string(tailnetNamespace));
    ExactJsonValue heads = ExactJsonValue::array();
    for (const SpaceMembershipHead& head : membershipHeads)
        heads.append(ExactJsonValue::string(head.rawValue));
    json.insert(QStringLiteral("membershipHeads"), std::move(heads));
    for (const auto& [key, date] : {std::pair{u"createdAt", createdAt}, std::pair{u"updatedAt", updatedAt}}) {
        auto value = SpaceDigest::date(date, form, key);
        if (!value)
            return std::unexpected(value.error());
        json.insert(QString::fromUtf16(key), std::move(*value));
    }
    return json;
}

nimbra::json::Decoded<SpaceRecord> SpaceRecord::fromJson(const ExactJsonValue& json)
{
    const auto id = exact::requiredString(json, u"id");
    const auto name = exact::optionalString(json, u"displayName");
    const auto settings = exact::optionalObject(json, u"settings");
    const auto schema = exact::optionalInt64(json, u"schemaVersion");
    const auto creator = exact::optionalString(json, u"creatorDeviceID");
    const auto space = exact::optionalString(json, u"tailnetNamespace");
    const auto heads = exact::optionalArray(json, u"membershipHeads");
    const auto createdAt = SpaceDigest::requiredDate(json, u"createdAt");
    const auto updatedAt = SpaceDigest::requiredDate(json, u"updatedAt");
    for (const nimbra::json::DecodeError* error :
         {id ? nullptr : &id.error(), name ? nullptr : &name.error(), settings ? nullptr : &settings.error(),
          schema ? nullptr : &schema.error(), creator ? nullptr : &creator.error(), space ? nullptr : &space.error(),
          heads ? nullptr : &heads.error(), createdAt ? nullptr : &createdAt.error(),
          updatedAt ? nullptr : &updatedAt.error()}) {
        if (error)
            return std::unexpected(*error);
    }
    SpaceSettings decodedSettings;
    if (*settings) {
        auto read = SpaceSettings::fromJson(**settings);
        if (!read)
            return std::unexpected(nimbra::json::nested(read.error(), u"settings"));
        decodedSettings = *read;
    }
    std::vector<SpaceMembershipHead> decodedHeads;
    if (*heads) {
        qsizetype index = 0;
        for (const ExactJsonValue& head : (*heads)->elements()) {
            if (head.kind() != ExactJsonValue::Kind::string)
                return std::unexpected(nimbra::json::nested(nimbra::json::nested(nimbra::json::wrongType(u""), index), u"membershipHeads"));
            decodedHeads.emplace_back(head.stringValue());
            ++index;
        }
    }
    std::optional<SpaceDeviceID> creatorID;
    if (*creator)
        creatorID = SpaceDeviceID(**creator);
    return SpaceRecord(SpaceID(*id), name->value_or(QStringLiteral("Home")), decodedSettings, schema->value_or(1),
                       std::move(creatorID), *space, std::move(decodedHeads), *createdAt, *updatedAt);
}

} // namespace orlentis
