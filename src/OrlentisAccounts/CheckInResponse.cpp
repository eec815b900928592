#include "OrlentisAccounts/CheckInResponse.h"

#include "NimbraCore/JsonFieldReader.h"
#include "NimbraCore/ServiceDate.h"

namespace orlentis {

namespace json = nimbra::json;

json::Decoded<OrganizationIdentity> OrganizationIdentity::fromJson(const QJsonObject& object)
{
    json::FieldReader read(object);
    OrganizationIdentity organization;
    read.required(u"accountID", organization.accountID);
    read.defaulted(u"name", organization.name);
    return read.finish(std::move(organization));
}

std::optional<nimbra::Date> CheckInResponse::sessionExpiration() const
{
    return nimbra::ServiceDate::parse(sessionExpiresAt);
}

json::Decoded<CheckInResponse> CheckInResponse::fromJson(const QJsonObject& object)
{
    auto status = ServiceStatus::fromJson(object);
    if (!status)
        return std::unexpected(status.error());
    CheckInResponse response;
    response.status = std::move(*status);

    json::FieldReader read(object);
    QString session;
    read.required(u"session", session);
    if (session == u"none")
        response.session = Session::none;
    else if (session == u"valid")
        response.session = Session::valid;
    else if (session == u"revoked")
        response.session = Session::revoked;
    else
        response.session = Session::expired;
    read.optional(u"account", response.account);
    read.optional(u"asOf", response.asOf);
    read.optional(u"sessionToken", response.sessionToken);
    std::optional<QString> kind;
    read.optional(u"sessionKind", kind);
    if (kind == u"app")
        response.sessionKind = SessionKind::app;
    else if (kind == u"device")
        response.sessionKind = SessionKind::device;
    else if (kind == u"store")
        response.sessionKind = SessionKind::store;
    read.optional(u"sessionExpiresAt", response.sessionExpiresAt);
    read.optional(u"stateVersion", response.stateVersion);
    read.optional(u"organization", response.organization);
    std::optional<QString> fetch;
    read.optional(u"configurationFetch", fetch);
    if (fetch == u"active")
        response.configurationFetch = ConfigurationFetch::active;
    else if (fetch == u"paused")
        response.configurationFetch = ConfigurationFetch::paused;
    return read.finish(std::move(response));
}

} // namespace orlentis
