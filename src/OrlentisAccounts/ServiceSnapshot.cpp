#include "OrlentisAccounts/ServiceSnapshot.h"

#include "NimbraCore/JsonFieldReader.h"

namespace orlentis {

namespace json = nimbra::json;

std::optional<ServiceSnapshot::KeptStatus> ServiceSnapshot::statusFor(const nimbra::ClientIdentity& identity) const
{
    if (bundleID != identity.bundleID || channel != identity.channel)
        return std::nullopt;
    if (appVersion == identity.version)
        return KeptStatus{status, false};
    ServiceStatus copy = status;
    if (copy.isPrerelease)
        copy.isPrerelease = ServiceStatus::isPrereleaseVersion(identity.version, status.productionVersion);
    return KeptStatus{std::move(copy), true};
}

QJsonObject ServiceSnapshot::toJson() const
{
    return QJsonObject{
        {QStringLiteral("status"), status.toJson()},
        {QStringLiteral("bundleID"), bundleID},
        {QStringLiteral("appVersion"), appVersion},
        {QStringLiteral("channel"), channel.rawValue},
    };
}

json::Decoded<ServiceSnapshot> ServiceSnapshot::fromJson(const QJsonObject& object)
{
    json::FieldReader read(object);
    ServiceSnapshot snapshot;
    read.required(u"status", snapshot.status);
    read.required(u"bundleID", snapshot.bundleID);
    read.required(u"appVersion", snapshot.appVersion);
    read.required(u"channel", snapshot.channel.rawValue);
    return read.finish(std::move(snapshot));
}

} // namespace orlentis
