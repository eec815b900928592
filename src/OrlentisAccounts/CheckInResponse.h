#pragma once

#include "NimbraCore/Date.h"
#include "NimbraCore/Json.h"
#include "OrlentisAccounts/AccountSummary.h"
#include "OrlentisAccounts/ServiceStatus.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace orlentis {

// The organization an account or a managed device belongs to.
struct OrganizationIdentity {
    QString accountID;
    QString name;

    static nimbra::json::Decoded<OrganizationIdentity> fromJson(const QJsonObject& object);
    bool operator==(const OrganizationIdentity&) const = default;
};

// The service's answer to a device check-in; the status keys stand at its top level.
struct CheckInResponse {
    enum class Session { none, valid, expired, revoked };
    enum class SessionKind { app, device, store };
    enum class ConfigurationFetch { active, paused };

    ServiceStatus status;
    Session session = Session::none;
    std::optional<AccountSummary> account;
    std::optional<QString> asOf;
    std::optional<QString> sessionToken;
    std::optional<SessionKind> sessionKind;
    std::optional<QString> sessionExpiresAt;
    std::optional<std::int64_t> stateVersion;
    std::optional<OrganizationIdentity> organization;
    std::optional<ConfigurationFetch> configurationFetch;

    std::optional<nimbra::Date> sessionExpiration() const;

    // An unknown session text reads as expired (the safe side: the user is asked to sign in
    // again); unknown kind and fetch texts read as absent.
    static nimbra::json::Decoded<CheckInResponse> fromJson(const QJsonObject& object);

    bool operator==(const CheckInResponse&) const = default;
};

} // namespace orlentis
