#include "SpaceMembership/SpaceRole.h"

namespace orlentis {

QString spaceRoleText(SpaceRole role)
{
    switch (role) {
    case SpaceRole::viewer: return QStringLiteral("viewer");
    case SpaceRole::member: return QStringLiteral("member");
    case SpaceRole::admin: return QStringLiteral("admin");
    case SpaceRole::owner: return QStringLiteral("owner");
    }
    return {};
}

std::optional<SpaceRole> spaceRoleFromText(QStringView text)
{
    for (const SpaceRole role : kAllSpaceRoles) {
        if (text == spaceRoleText(role))
            return role;
    }
    return std::nullopt;
}

SpaceRoles::SpaceRoles(std::initializer_list<SpaceRole> roles)
{
    for (const SpaceRole role : roles)
        insert(role);
}

std::vector<SpaceRole> SpaceRoles::ascending() const
{
    std::vector<SpaceRole> roles;
    for (const SpaceRole role : kAllSpaceRoles) {
        if (contains(role))
            roles.push_back(role);
    }
    return roles;
}

bool SpaceRoles::hasRole(SpaceRole atLeast) const
{
    for (const SpaceRole role : kAllSpaceRoles) {
        if (role >= atLeast && contains(role))
            return true;
    }
    return false;
}

} // namespace orlentis
