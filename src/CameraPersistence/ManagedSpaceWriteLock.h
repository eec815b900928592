#pragma once

#include "Models/SpaceID.h"

#include <QObject>

#include <mutex>
#include <optional>

namespace orlentis {

// The process-wide lock through which the managed deployment owns the shared tier of the Space it
// hosts. The mutex is held only to read or replace the identifier, never around other calls.
class ManagedSpaceWriteLock : public QObject {
    Q_OBJECT

public:
    // The name observers know the change notification by.
    static constexpr const char* kDidChangeName = "Orlentis.managedSpaceWriteLockDidChange";

    // Made on first use; it lives on the application's main thread.
    static ManagedSpaceWriteLock& shared();

    // False exactly when `spaceID` is the locked Space.
    static bool allowsSharedWrite(const SpaceID& spaceID);
    // Locks the given Space, or releases the lock with nothing. A change emits
    // managedSpaceWriteLockDidChange() on the main thread: at once when called there, otherwise
    // queued to it, always after the mutex is released.
    static void engage(const std::optional<SpaceID>& spaceID);

    std::optional<SpaceID> identifier() const;

Q_SIGNALS:
    void managedSpaceWriteLockDidChange();

private:
    ManagedSpaceWriteLock() = default;
    mutable std::mutex m_lock;
    std::optional<SpaceID> m_identifier;
};

} // namespace orlentis
