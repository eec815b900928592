#include "OrlentisAccounts/ServiceStatus.h"

#include "NimbraCore/JsonFieldReader.h"
#include "NimbraCore/VersionNumber.h"

namespace orlentis {

namespace json = nimbra::json;

std::optional<bool> ServiceStatus::isPrereleaseVersion(QStringView version, const std::optional<QString>& production)
{
    return nimbra::VersionNumber::isPrerelease(version, production);
}

QJsonObject ServiceStatus::toJson() const
{
    QJsonObject object{
        {QStringLiteral("accountConfigured"), accountConfigured},
        {QStringLiteral("diagnosticsEnabled"), diagnosticsEnabled},
    };
    json::putOptional(object, QStringLiteral("productionVersion"), productionVersion);
    json::putOptional(object, QStringLiteral("isPrerelease"), isPrerelease);
    return object;
}

json::Decoded<ServiceStatus> ServiceStatus::fromJson(const QJsonObject& object)
{
    json::FieldReader read(object);
    ServiceStatus status;
    read.optional(u"productionVersion", status.productionVersion);
    read.optional(u"isPrerelease", status.isPrerelease);
    read.required(u"accountConfigured", status.accountConfigured);
    read.required(u"diagnosticsEnabled", status.diagnosticsEnabled);
    return read.finish(std::move(status));
}

} // namespace orlentis
