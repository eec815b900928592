#include "OrlentisAccounts/EnterpriseOrganization.h"

#include "NimbraCore/JsonFieldReader.h"

#include <QJsonArray>

#include <cmath>

namespace orlentis {

namespace json = nimbra::json;

QString enterpriseRoleText(EnterpriseRole role)
{
    switch (role) {
    case EnterpriseRole::owner: return QStringLiteral("owner");
    case EnterpriseRole::admin: return QStringLiteral("admin");
    case EnterpriseRole::unknown: break;
    }
    return QStringLiteral("unknown");
}

std::optional<EnterpriseRole> enterpriseRoleFromText(QStringView text)
{
    if (text == u"owner")
        return EnterpriseRole::owner;
    if (text == u"admin")
        return EnterpriseRole::admin;
    if (text == u"unknown")
        return EnterpriseRole::unknown;
    return std::nullopt;
}

namespace enterprise {

bool lenientFlag(const QJsonObject& object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (value.isBool())
        return value.toBool();
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Only an integral number within the 64-bit range is an integer flag.
        if (std::trunc(number) == number && std::abs(number) < 9.2e18)
            return number != 0;
    }
    return false;
}

json::Decoded<EnterpriseRole> role(const QJsonObject& object, QStringView key)
{
    const auto text = json::optionalString(object, key);
    if (!text)
        return std::unexpected(text.error());
    if (!*text)
        return EnterpriseRole::unknown;
    const auto known = enterpriseRoleFromText(**text);
    return known.value_or(EnterpriseRole::unknown);
}

json::Decoded<std::optional<std::int64_t>> stateVersion(const QJsonObject& object)
{
    const auto current = json::optionalInt(object, u"stateVersion");
    if (!current || *current)
        return current;
    return json::optionalInt(object, u"revision");
}

} // namespace enterprise

json::Decoded<EnterpriseOrganization> EnterpriseOrganization::fromJson(const QJsonObject& object)
{
    EnterpriseOrganization organization;
    json::FieldReader read(object);
    if (json::isAbsent(object, u"accountID"))
        read.required(u"organizationAccountID", organization.accountID);
    else
        read.required(u"accountID", organization.accountID);
    read.defaulted(u"name", organization.name);
    organization.corporate = enterprise::lenientFlag(object, u"corporate");
    if (read.ok()) {
        const auto role = enterprise::role(object, u"role");
        if (!role)
            read.fail(role.error());
        else
            organization.role = *role;
    }
    organization.deploymentTokenCreated = enterprise::lenientFlag(object, u"deploymentTokenCreated");
    if (read.ok()) {
        const auto version = enterprise::stateVersion(object);
        if (!version)
            read.fail(version.error());
        else
            organization.stateVersion = *version;
    }
    return read.finish(std::move(organization));
}

json::Decoded<EnterpriseOrganizationList> EnterpriseOrganizationList::fromJson(const QJsonObject& object)
{
    const auto array = json::requiredArray(object, u"organizations");
    if (!array)
        return std::unexpected(array.error());
    EnterpriseOrganizationList list;
    for (qsizetype index = 0; index < array->size(); ++index) {
        if (!array->at(index).isObject())
            return std::unexpected(json::nested(json::nested(json::wrongType(u""), index), u"organizations"));
        auto organization = EnterpriseOrganization::fromJson(array->at(index).toObject());
        if (!organization)
            return std::unexpected(json::nested(json::nested(organization.error(), index), u"organizations"));
        list.organizations.append(std::move(*organization));
    }
    return list;
}

} // namespace orlentis
