#pragma once

#include "CameraPersistence/SpaceID.h"

#include <mutex>
#include <optional>

namespace orlentis {

// The process-wide lock through which the managed deployment owns the shared tier of the Space it
// hosts. The mutex is held only to read or replace the identifier, never around other calls.
class ManagedSpaceWriteLock {
public:
    static ManagedSpaceWriteLock& shared();

    // False exactly when `spaceID` is the locked Space.
    static bool allowsSharedWrite(const SpaceID& spaceID);
    // Locks the given Space, or releases the lock with nothing.
    static void engage(const std::optional<SpaceID>& spaceID);

    std::optional<SpaceID> identifier() const;

private:
    ManagedSpaceWriteLock() = default;
    mutable std::mutex m_lock;
    std::optional<SpaceID> m_identifier;
};

} // namespace orlentis
