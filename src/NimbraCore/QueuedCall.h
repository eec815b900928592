#pragma once

#include <QMetaObject>
#include <QObject>

#include <mutex>
#include <utility>

namespace nimbra {

// Queues `call` to run on the thread of `context`, as QMetaObject::invokeMethod with
// Qt::QueuedConnection does. The queue orders what the caller wrote before queueing before the
// call, but with Qt's own locks, which ThreadSanitizer does not see (Qt is not built with it).
// Under ThreadSanitizer the hand-off also goes through a lock of ours: the caller holds it while
// the call is queued, and the call takes it before it runs.
template <typename Call>
void queueCall(QObject* context, Call&& call)
{
#if defined(__SANITIZE_THREAD__)
    static std::mutex handOff;
    std::lock_guard queued(handOff);
    QMetaObject::invokeMethod(
        context,
        [call = std::forward<Call>(call)]() mutable {
            {
                std::lock_guard started(handOff);
            }
            call();
        },
        Qt::QueuedConnection);
#else
    QMetaObject::invokeMethod(context, std::forward<Call>(call), Qt::QueuedConnection);
#endif
}

} // namespace nimbra
