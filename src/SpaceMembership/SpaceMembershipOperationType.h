#pragma once

#include <QString>

#include <array>
#include <optional>

namespace orlentis {

enum class SpaceMembershipOperationType { createSpace, addDevice, removeDevice, grantRole, revokeRole, renameDevice, leaveSpace };

inline constexpr std::array<SpaceMembershipOperationType, 7> kAllSpaceMembershipOperationTypes = {
    SpaceMembershipOperationType::createSpace, SpaceMembershipOperationType::addDevice,
    SpaceMembershipOperationType::removeDevice, SpaceMembershipOperationType::grantRole,
    SpaceMembershipOperationType::revokeRole,  SpaceMembershipOperationType::renameDevice,
    SpaceMembershipOperationType::leaveSpace};

QString spaceMembershipOperationTypeText(SpaceMembershipOperationType type);
// Exact, case-sensitive match of one of the seven type texts.
std::optional<SpaceMembershipOperationType> spaceMembershipOperationTypeFromText(QStringView text);

} // namespace orlentis
