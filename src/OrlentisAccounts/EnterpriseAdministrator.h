#pragma once

#include "OrlentisAccounts/EnterpriseOrganization.h"

namespace orlentis {

// One member of an organization's administration.
struct EnterpriseAdministrator {
    QString accountID;
    EnterpriseRole role = EnterpriseRole::unknown;
    QString status = QStringLiteral("active");
    std::optional<std::int64_t> revision; // what a request about this member quotes as memberRevision

    const QString& id() const { return accountID; }

    static nimbra::json::Decoded<EnterpriseAdministrator> fromJson(const QJsonObject& object);
    bool operator==(const EnterpriseAdministrator&) const = default;
};

struct EnterpriseAdministratorList {
    QList<EnterpriseAdministrator> members;
    std::optional<std::int64_t> stateVersion;

    static nimbra::json::Decoded<EnterpriseAdministratorList> fromJson(const QJsonObject& object);
    bool operator==(const EnterpriseAdministratorList&) const = default;
};

// The answer of every administrator write.
struct EnterpriseAdministratorChange {
    std::optional<std::int64_t> stateVersion;
    std::optional<std::int64_t> revision; // the same revision under its older key
    std::optional<QList<EnterpriseAdministrator>> members;
    std::optional<QString> transferID;
    std::optional<QString> expiresAt;

    static nimbra::json::Decoded<EnterpriseAdministratorChange> fromJson(const QJsonObject& object);
    bool operator==(const EnterpriseAdministratorChange&) const = default;
};

// The body of every administrator write. Absent members are left out, never sent as null; a
// role is sent only when it is owner or admin.
struct EnterpriseAdministratorRequest {
    QString organizationAccountID;
    QString requestID;
    std::int64_t expectedRevision = 0;
    std::optional<QString> memberAccountID = std::nullopt;
    std::optional<EnterpriseRole> role = std::nullopt;
    std::optional<QString> transferID = std::nullopt;
    std::optional<std::int64_t> memberRevision = std::nullopt;

    QJsonObject toJson() const;
    bool operator==(const EnterpriseAdministratorRequest&) const = default;
};

// A 409 answer to an administrator write: a stale revision, or a change the service refuses
// (its message says which).
struct EnterpriseConflict {
    int status = 409;
    QString message;
    bool operator==(const EnterpriseConflict&) const = default;
};

// The body of the three enrollment-token writes.
struct EnterpriseWrite {
    QString organizationAccountID;
    QString requestID;
    std::int64_t expectedRevision = 0;

    QJsonObject toJson() const;
    bool operator==(const EnterpriseWrite&) const = default;
};

// The body of unregistering one device from an organization's fleet.
struct EnterpriseDeviceRequest {
    QString organizationAccountID;
    QString requestID;
    std::int64_t expectedRevision = 0;
    QString deviceID;

    QJsonObject toJson() const;
    bool operator==(const EnterpriseDeviceRequest&) const = default;
};

// The answer of the enrollment-token writes. The token is a bearer secret: never logged.
struct DeploymentTokenResponse {
    QString token;
    bool created = false;
    std::optional<QString> rotatedAt;
    bool rotated = false;
    std::optional<std::int64_t> stateVersion;

    static nimbra::json::Decoded<DeploymentTokenResponse> fromJson(const QJsonObject& object);
    bool operator==(const DeploymentTokenResponse&) const = default;
};

} // namespace orlentis
