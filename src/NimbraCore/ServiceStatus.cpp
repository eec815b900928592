#include "NimbraCore/ServiceStatus.h"

#include "NimbraCore/JsonFieldReader.h"
#include "NimbraCore/VersionNumber.h"

namespace nimbra {

ServiceStatus ServiceStatus::provisional(QStringView version) const
{
    ServiceStatus copy = *this;
    if (!isPrerelease) {
        copy.isDeprecated = std::nullopt;
        return copy;
    }
    copy.isPrerelease = VersionNumber::isPrerelease(version, productionVersion);
    copy.isDeprecated = VersionNumber::isDeprecated(version, minimumVersion);
    return copy;
}

QJsonObject ServiceStatus::toJson() const
{
    QJsonObject object;
    json::putOptional(object, QStringLiteral("service"), service);
    json::putOptional(object, QStringLiteral("project"), project);
    json::putOptional(object, QStringLiteral("productionVersion"), productionVersion);
    json::putOptional(object, QStringLiteral("minimumVersion"), minimumVersion);
    json::putOptional(object, QStringLiteral("isPrerelease"), isPrerelease);
    json::putOptional(object, QStringLiteral("isDeprecated"), isDeprecated);
    object.insert(QStringLiteral("accountConfigured"), accountConfigured);
    object.insert(QStringLiteral("diagnosticsEnabled"), diagnosticsEnabled);
    return object;
}

json::Decoded<ServiceStatus> ServiceStatus::fromJson(const QJsonObject& object)
{
    json::FieldReader read(object);
    return read.finish(ServiceStatus{
        .service = read.optionalString(u"service"),
        .project = read.optionalString(u"project"),
        .productionVersion = read.optionalString(u"productionVersion"),
        .minimumVersion = read.optionalString(u"minimumVersion"),
        .isPrerelease = read.optionalBool(u"isPrerelease"),
        .isDeprecated = read.optionalBool(u"isDeprecated"),
        .accountConfigured = read.optionalBool(u"accountConfigured").value_or(false),
        .diagnosticsEnabled = read.optionalBool(u"diagnosticsEnabled").value_or(true),
    });
}

} // namespace nimbra
