#pragma once

#include "Models/SpaceID.h"
#include "NimbraCore/Date.h"
#include "SpaceMembership/SpaceDigest.h"
#include "SpaceMembership/SpaceMembershipHead.h"
#include "SpaceMembership/SpaceSettings.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace orlentis {

// A shared Space as its membership log records it. The constructor and decoding keep the name
// trimmed and never empty ("Home") and the heads without repeats in ascending order.
struct SpaceRecord {
    SpaceID id;
    QString displayName = QStringLiteral("Home");
    SpaceSettings settings;
    std::int64_t schemaVersion = 1;
    std::optional<SpaceDeviceID> creatorDeviceID;
    QString tailnetNamespace;
    std::vector<SpaceMembershipHead> membershipHeads;
    nimbra::Date createdAt;
    nimbra::Date updatedAt;

    SpaceRecord() = default;
    // An absent namespace is derived from the identifier, an absent updatedAt is createdAt.
    SpaceRecord(SpaceID id, QStringView displayName, SpaceSettings settings, std::int64_t schemaVersion,
                std::optional<SpaceDeviceID> creatorDeviceID, std::optional<QString> tailnetNamespace,
                std::vector<SpaceMembershipHead> membershipHeads, nimbra::Date createdAt,
                std::optional<nimbra::Date> updatedAt = std::nullopt);

    static QString normalizedName(QStringView name);

    SpaceEncoded toJson(SpaceJsonForm form) const;
    static nimbra::json::Decoded<SpaceRecord> fromJson(const nimbra::json::ExactJsonValue& json);

    bool operator==(const SpaceRecord&) const = default;
};

} // namespace orlentis
