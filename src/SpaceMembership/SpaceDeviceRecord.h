#pragma once

#include "Models/SpaceDeviceID.h"
#include "NimbraCore/Date.h"
#include "SpaceMembership/SpaceDeviceStatus.h"
#include "SpaceMembership/SpaceDigest.h"
#include "SpaceMembership/SpaceRole.h"

#include <QByteArray>

#include <optional>

namespace orlentis {

// One device of a Space. The constructor and decoding keep the name trimmed and never empty
// ("Device") and the roles never empty ({member}). Transitions return a changed copy stamped
// with the time of the operation that causes them.
struct SpaceDeviceRecord {
    SpaceDeviceID id;
    QString displayName = QStringLiteral("Device");
    QByteArray publicKey;
    SpaceRoles roles{SpaceRole::member};
    SpaceDeviceStatus status = SpaceDeviceStatus::active;
    std::optional<SpaceDeviceID> addedByDeviceID;
    std::optional<SpaceDeviceID> removedByDeviceID;
    nimbra::Date createdAt;
    nimbra::Date updatedAt;
    std::optional<nimbra::Date> removedAt;

    SpaceDeviceRecord() = default;
    SpaceDeviceRecord(SpaceDeviceID id, QStringView displayName, QByteArray publicKey, SpaceRoles roles,
                      SpaceDeviceStatus status, std::optional<SpaceDeviceID> addedByDeviceID,
                      std::optional<SpaceDeviceID> removedByDeviceID, nimbra::Date createdAt,
                      std::optional<nimbra::Date> updatedAt = std::nullopt,
                      std::optional<nimbra::Date> removedAt = std::nullopt);

    static QString normalizedName(QStringView name);

    bool isActive() const { return status == SpaceDeviceStatus::active; }
    bool isOwner() const { return roles.contains(SpaceRole::owner); }
    bool canAdministerMembership() const { return roles.contains(SpaceRole::owner) || roles.contains(SpaceRole::admin); }
    bool hasRole(SpaceRole atLeast) const { return roles.hasRole(atLeast); }

    SpaceDeviceRecord markingRemoved(const SpaceDeviceID& by, nimbra::Date at) const;
    SpaceDeviceRecord markingLeft(nimbra::Date at) const;
    SpaceDeviceRecord granting(SpaceRole role, nimbra::Date at) const;
    // Nothing when the device would be left without any role.
    std::optional<SpaceDeviceRecord> revoking(SpaceRole role, nimbra::Date at) const;
    SpaceDeviceRecord renamed(QStringView name, nimbra::Date at) const;

    SpaceEncoded toJson(SpaceJsonForm form) const;
    static nimbra::json::Decoded<SpaceDeviceRecord> fromJson(const nimbra::json::ExactJsonValue& json);

    bool operator==(const SpaceDeviceRecord&) const = default;
};

} // namespace orlentis
