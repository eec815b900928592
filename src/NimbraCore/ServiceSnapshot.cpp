#include "NimbraCore/ServiceSnapshot.h"

#include "NimbraCore/JsonFieldReader.h"

namespace nimbra {

std::optional<ServiceSnapshot::KeptStatus> ServiceSnapshot::statusFor(const ClientIdentity& identity) const
{
    if (bundleID != identity.bundleID || channel != identity.channel)
        return std::nullopt;
    if (appVersion == identity.version)
        return KeptStatus{status, false};
    return KeptStatus{status.provisional(identity.version), true};
}

QJsonObject ServiceSnapshot::toJson() const
{
    return QJsonObject{
        {QStringLiteral("status"), status.toJson()},
        {QStringLiteral("bundleID"), bundleID},
        {QStringLiteral("appVersion"), appVersion},
        {QStringLiteral("channel"), channel.toJson()},
        {QStringLiteral("checkedAt"), json::dateValue(checkedAt)},
    };
}

json::Decoded<ServiceSnapshot> ServiceSnapshot::fromJson(const QJsonObject& object)
{
    json::FieldReader read(object);
    return read.finish(ServiceSnapshot{
        .status = read.requiredRecord<ServiceStatus>(u"status"),
        .bundleID = read.requiredString(u"bundleID"),
        .appVersion = read.requiredString(u"appVersion"),
        .channel = DistributionChannel{read.requiredString(u"channel")},
        .checkedAt = read.requiredDate(u"checkedAt"),
    });
}

} // namespace nimbra
