#include "CameraPersistence/SpaceStore.h"

#include "CameraPersistence/ManagedSpaceWriteLock.h"

namespace orlentis {

QString SpaceStore::sharedPrefix(const SpaceID& spaceID)
{
    return QStringLiteral("Orlentis.space.") + spaceID.rawValue + QLatin1Char('.');
}

QString SpaceStore::localPrefix(const SpaceID& spaceID)
{
    return QStringLiteral("Orlentis.local.") + spaceID.rawValue + QLatin1Char('.');
}

bool SpaceStore::allowsWrite(SpaceTier tier) const
{
    return tier == SpaceTier::local || ManagedSpaceWriteLock::allowsSharedWrite(spaceID);
}

} // namespace orlentis
