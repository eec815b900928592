#pragma once

#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace orlentis {

// An account's role in an organization. Any text the service sends other than "owner" or "admin"
// reads as unknown, so a new role never fails a listing.
enum class EnterpriseRole { owner, admin, unknown };

QString enterpriseRoleText(EnterpriseRole role);
// Exactly one of the three texts; nothing for any other.
std::optional<EnterpriseRole> enterpriseRoleFromText(QStringView text);

namespace enterprise {
// A flag the service sends as a Boolean or, in older answers, as an integer (non-zero is true);
// anything else reads as false and never fails the record.
bool lenientFlag(const QJsonObject& object, QStringView key);
// The role member: absent or null is unknown, a string is read leniently, another type fails.
nimbra::json::Decoded<EnterpriseRole> role(const QJsonObject& object, QStringView key);
// The revision under "stateVersion", else its older key "revision".
nimbra::json::Decoded<std::optional<std::int64_t>> stateVersion(const QJsonObject& object);
} // namespace enterprise

// One organization the signed-in account administers.
struct EnterpriseOrganization {
    QString accountID{};
    QString name{};
    bool corporate = false;
    EnterpriseRole role = EnterpriseRole::unknown;
    bool deploymentTokenCreated = false;
    std::optional<std::int64_t> stateVersion{}; // the revision later writes quote

    const QString& id() const { return accountID; }

    static nimbra::json::Decoded<EnterpriseOrganization> fromJson(const QJsonObject& object);
    bool operator==(const EnterpriseOrganization&) const = default;
};

struct EnterpriseOrganizationList {
    QList<EnterpriseOrganization> organizations;

    static nimbra::json::Decoded<EnterpriseOrganizationList> fromJson(const QJsonObject& object);
    bool operator==(const EnterpriseOrganizationList&) const = default;
};

} // namespace orlentis
