#include "Models/RhombusOrganizationRecord.h"

#include "NimbraCore/JsonFieldReader.h"

#include "NimbraCore/UnicodeText.h"

namespace orlentis {

QString rawValue(RhombusRegion region)
{
    return region == RhombusRegion::europe ? QStringLiteral("eu") : QStringLiteral("us");
}

QString title(RhombusRegion region)
{
    return region == RhombusRegion::europe ? QStringLiteral("Europe") : QStringLiteral("United States");
}

std::optional<RhombusRegion> rhombusRegionFromRawValue(QStringView text)
{
    for (const RhombusRegion region : kAllRhombusRegions) {
        if (text == rawValue(region))
            return region;
    }
    return std::nullopt;
}

QString apiHost(RhombusRegion region)
{
    return region == RhombusRegion::europe ? QStringLiteral(ORLENTIS_RHOMBUS_API_HOST_EU)
                                           : QStringLiteral(ORLENTIS_RHOMBUS_API_HOST_US);
}

QUrl apiBaseURL(RhombusRegion region)
{
    return QUrl(QStringLiteral("https://") + apiHost(region) + QStringLiteral("/api"));
}

RhombusOrganizationRecord RhombusOrganizationRecord::make(const QUuid& id, const QString& name, const QString& apiKey,
                                                          RhombusRegion region, const std::optional<QString>& orgUUID,
                                                          nimbra::Date createdAt, nimbra::Date updatedAt)
{
    return {id,
            nimbra::nonBlankTrimmed(name).value_or(kDefaultName),
            nimbra::trimmedText(apiKey),
            region,
            orgUUID ? nimbra::nonBlankTrimmed(*orgUUID) : std::nullopt,
            createdAt,
            updatedAt};
}

bool RhombusOrganizationRecord::matches(const RhombusOrganizationRecord& other) const
{
    if (id == other.id)
        return true;
    if (orgUUID && other.orgUUID && region == other.region)
        return nimbra::canonicallyEqual(*orgUUID, *other.orgUUID);
    if (region != other.region || apiKey.isEmpty())
        return false;
    return nimbra::canonicallyEqual(apiKey, other.apiKey);
}

QJsonObject RhombusOrganizationRecord::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), nimbra::json::uuidValue(id)},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("apiKey"), apiKey},
                       {QStringLiteral("region"), rawValue(region)},
                       {QStringLiteral("createdAt"), nimbra::json::dateValue(createdAt)},
                       {QStringLiteral("updatedAt"), nimbra::json::dateValue(updatedAt)}};
    nimbra::json::putOptional(object, QStringLiteral("orgUUID"), orgUUID);
    return object;
}

nimbra::json::Decoded<RhombusOrganizationRecord> RhombusOrganizationRecord::fromJson(const QJsonObject& object)
{
    RhombusOrganizationRecord record;
    std::optional<nimbra::Date> createdAt;
    std::optional<nimbra::Date> updatedAt;
    nimbra::json::FieldReader reader(object);
    reader.required(u"id", record.id);
    reader.defaulted(u"name", record.name);
    reader.defaulted(u"apiKey", record.apiKey);
    reader.defaulted(u"region", record.region, rhombusRegionFromRawValue);
    reader.optional(u"orgUUID", record.orgUUID);
    reader.optional(u"createdAt", createdAt);
    reader.optional(u"updatedAt", updatedAt);
    const nimbra::Date now = nimbra::Date::now();
    return reader.finish(make(record.id, record.name, record.apiKey, record.region, record.orgUUID,
                              createdAt.value_or(now), updatedAt.value_or(now)));
}

} // namespace orlentis
