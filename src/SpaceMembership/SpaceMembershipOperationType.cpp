#include "SpaceMembership/SpaceMembershipOperationType.h"

namespace orlentis {

QString spaceMembershipOperationTypeText(SpaceMembershipOperationType type)
{
    switch (type) {
    case SpaceMembershipOperationType::createSpace: return QStringLiteral("createSpace");
    case SpaceMembershipOperationType::addDevice: return QStringLiteral("addDevice");
    case SpaceMembershipOperationType::removeDevice: return QStringLiteral("removeDevice");
    case SpaceMembershipOperationType::grantRole: return QStringLiteral("grantRole");
    case SpaceMembershipOperationType::revokeRole: return QStringLiteral("revokeRole");
    case SpaceMembershipOperationType::renameDevice: return QStringLiteral("renameDevice");
    case SpaceMembershipOperationType::leaveSpace: return QStringLiteral("leaveSpace");
    }
    return {};
}

std::optional<SpaceMembershipOperationType> spaceMembershipOperationTypeFromText(QStringView text)
{
    for (const auto type : kAllSpaceMembershipOperationTypes) {
        if (text == spaceMembershipOperationTypeText(type))
            return type;
    }
    return std::nullopt;
}

} // namespace orlentis
