#include "OrlentisAccounts/EnterpriseAdministrator.h"

#include "NimbraCore/JsonFieldReader.h"

#include <QJsonArray>

namespace orlentis {

namespace json = nimbra::json;

namespace {

json::Decoded<QList<EnterpriseAdministrator>> members(const QJsonArray& array)
{
    QList<EnterpriseAdministrator> list;
    for (qsizetype index = 0; index < array.size(); ++index) {
        if (!array.at(index).isObject())
            return std::unexpected(json::nested(json::nested(json::wrongType(u""), index), u"members"));
        auto member = EnterpriseAdministrator::fromJson(array.at(index).toObject());
        if (!member)
            return std::unexpected(json::nested(json::nested(member.error(), index), u"members"));
        list.append(std::move(*member));
    }
    return list;
}

json::Decoded<std::optional<QList<EnterpriseAdministrator>>> optionalMembers(const QJsonObject& object)
{
    const auto array = json::optionalArray(object, u"members");
    if (!array)
        return std::unexpected(array.error());
    if (!*array)
        return std::optional<QList<EnterpriseAdministrator>>();
    auto list = members(**array);
    if (!list)
        return std::unexpected(list.error());
    return std::optional<QList<EnterpriseAdministrator>>(std::move(*list));
}

} // namespace

json::Decoded<EnterpriseAdministrator> EnterpriseAdministrator::fromJson(const QJsonObject& object)
{
    EnterpriseAdministrator member;
    json::FieldReader read(object);
    read.required(u"accountID", member.accountID);
    if (read.ok()) {
        const auto role = enterprise::role(object, u"role");
        if (role)
            member.role = *role;
        else
            read.fail(role.error());
    }
    read.defaulted(u"status", member.status);
    read.optional(u"revision", member.revision);
    return read.finish(std::move(member));
}

json::Decoded<EnterpriseAdministratorList> EnterpriseAdministratorList::fromJson(const QJsonObject& object)
{
    EnterpriseAdministratorList list;
    auto listed = optionalMembers(object);
    if (!listed)
        return std::unexpected(listed.error());
    list.members = listed->value_or(QList<EnterpriseAdministrator>());
    const auto version = enterprise::stateVersion(object);
    if (!version)
        return std::unexpected(version.error());
    list.stateVersion = *version;
    return list;
}

json::Decoded<EnterpriseAdministratorChange> EnterpriseAdministratorChange::fromJson(const QJsonObject& object)
{
    EnterpriseAdministratorChange change;
    json::FieldReader read(object);
    read.optional(u"stateVersion", change.stateVersion);
    read.optional(u"revision", change.revision);
    if (read.ok()) {
        auto listed = optionalMembers(object);
        if (listed)
            change.members = std::move(*listed);
        else
            read.fail(listed.error());
    }
    read.optional(u"transferID", change.transferID);
    read.optional(u"expiresAt", change.expiresAt);
    return read.finish(std::move(change));
}

QJsonObject EnterpriseAdministratorRequest::toJson() const
{
    QJsonObject json{
        {QStringLiteral("organizationAccountID"), organizationAccountID},
        {QStringLiteral("requestID"), requestID},
        {QStringLiteral("revision"), qint64(expectedRevision)},
    };
    if (memberAccountID)
        json.insert(QStringLiteral("memberAccountID"), *memberAccountID);
    if (role == EnterpriseRole::owner || role == EnterpriseRole::admin)
        json.insert(QStringLiteral("role"), enterpriseRoleText(*role));
    if (transferID)
        json.insert(QStringLiteral("transferID"), *transferID);
    if (memberRevision)
        json.insert(QStringLiteral("memberRevision"), qint64(*memberRevision));
    return json;
}

QJsonObject EnterpriseWrite::toJson() const
{
    return {
        {QStringLiteral("organizationAccountID"), organizationAccountID},
        {QStringLiteral("requestID"), requestID},
        {QStringLiteral("revision"), qint64(expectedRevision)},
    };
}

QJsonObject EnterpriseDeviceRequest::toJson() const
{
    return {
        {QStringLiteral("organizationAccountID"), organizationAccountID},
        {QStringLiteral("requestID"), requestID},
        {QStringLiteral("revision"), qint64(expectedRevision)},
        {QStringLiteral("deviceID"), deviceID},
    };
}

json::Decoded<DeploymentTokenResponse> DeploymentTokenResponse::fromJson(const QJsonObject& object)
{
    DeploymentTokenResponse answer;
    json::FieldReader read(object);
    read.required(u"token", answer.token);
    read.defaulted(u"created", answer.created);
    read.optional(u"rotatedAt", answer.rotatedAt);
    read.defaulted(u"rotated", answer.rotated);
    read.optional(u"stateVersion", answer.stateVersion);
    return read.finish(std::move(answer));
}

} // namespace orlentis
