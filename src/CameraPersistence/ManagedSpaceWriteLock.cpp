#include "CameraPersistence/ManagedSpaceWriteLock.h"

namespace orlentis {

ManagedSpaceWriteLock& ManagedSpaceWriteLock::shared()
{
    static ManagedSpaceWriteLock instance;
    return instance;
}

std::optional<SpaceID> ManagedSpaceWriteLock::identifier() const
{
    std::lock_guard lock(m_lock);
    return m_identifier;
}

bool ManagedSpaceWriteLock::allowsSharedWrite(const SpaceID& spaceID)
{
    const auto locked = shared().identifier();
    return !(locked && locked->rawValue == spaceID.rawValue);
}

void ManagedSpaceWriteLock::engage(const std::optional<SpaceID>& spaceID)
{
    auto& instance = shared();
    std::lock_guard lock(instance.m_lock);
    instance.m_identifier = spaceID;
}

} // namespace orlentis
