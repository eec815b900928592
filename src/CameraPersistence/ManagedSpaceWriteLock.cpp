#include "CameraPersistence/ManagedSpaceWriteLock.h"

#include "NimbraCore/ProcessWide.h"
#include "NimbraCore/QueuedCall.h"

#include <QCoreApplication>
#include <QThread>

namespace orlentis {

ManagedSpaceWriteLock& ManagedSpaceWriteLock::shared()
{
    static auto* instance = new nimbra::ProcessWide<ManagedSpaceWriteLock>([] {
        auto* lock = new ManagedSpaceWriteLock;
        // First use may be on any thread; the notification belongs to the main thread.
        if (auto* application = QCoreApplication::instance())
            lock->moveToThread(application->thread());
        return nimbra::neverDeleted(lock);
    });
    return **instance;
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
    {
        std::lock_guard lock(instance.m_lock);
        if (instance.m_identifier == spaceID)
            return;
        instance.m_identifier = spaceID;
    }
    if (QThread::currentThread() == instance.thread()) {
        Q_EMIT instance.managedSpaceWriteLockDidChange();
        return;
    }
    nimbra::queueCall(&instance, [&instance] { Q_EMIT instance.managedSpaceWriteLockDidChange(); });
}

} // namespace orlentis
