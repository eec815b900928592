#pragma once

#include "NimbraCore/Date.h"
#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace orlentis {

// Links a rule to an action, on some devices (none listed: every device), optionally with its own
// repeat timeout (0: none; absent: the action's).
struct CameraActionAssignment {
    QUuid id;
    QUuid ruleID;
    QUuid actionID;
    QStringList deviceIDs;
    std::optional<std::int64_t> repeatTimeoutOverride;
    bool enabled = true;
    nimbra::Date createdAt;
    nimbra::Date updatedAt;

    CameraActionAssignment() = default;
    CameraActionAssignment(QUuid id, QUuid ruleID, QUuid actionID, nimbra::Date now = nimbra::Date::now());

    QJsonObject toJson() const;
    // `id`, `ruleID` and `actionID` are required; others default when absent or null.
    static nimbra::json::Decoded<CameraActionAssignment> fromJson(const QJsonObject& object,
                                                                  nimbra::Date decodedAt = nimbra::Date::now());

    bool operator==(const CameraActionAssignment&) const = default;
};

} // namespace orlentis
