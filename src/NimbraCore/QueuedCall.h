#pragma once

#include <QMetaObject>
#include <QObject>

#include <mutex>
#include <type_traits>
#include <utility>

namespace nimbra {

#if defined(__SANITIZE_THREAD__)
namespace detail {

// Under ThreadSanitizer only. The caller holds this lock while a call is queued; the call takes it
// before it runs, or before it is destroyed unrun (its receiver went away). Recursive: the
// caller's moved-from copies are destroyed while it holds the lock.
inline std::recursive_mutex& queuedCallLock()
{
    static std::recursive_mutex lock;
    return lock;
}

template <typename Call>
class LockedCall {
public:
    explicit LockedCall(Call call) : m_call(std::move(call)) {}
    LockedCall(LockedCall&&) = default;
    LockedCall(const LockedCall&) = delete;
    LockedCall& operator=(const LockedCall&) = delete;
    LockedCall& operator=(LockedCall&&) = delete;
    ~LockedCall() { std::lock_guard taken(queuedCallLock()); }

    void operator()()
    {
        {
            std::lock_guard taken(queuedCallLock());
        }
        m_call();
    }

private:
    Call m_call;
};

} // namespace detail
#endif

// Queues `call` to run on the thread of `context`, as QMetaObject::invokeMethod with
// Qt::QueuedConnection does. The queue orders what the caller wrote before queueing before the
// call, but with Qt's own locks, which ThreadSanitizer does not see (Qt is not built with it):
// under ThreadSanitizer the hand-off also goes through a lock of ours.
template <typename Call>
void queueCall(QObject* context, Call&& call)
{
#if defined(__SANITIZE_THREAD__)
    std::lock_guard queued(detail::queuedCallLock());
    QMetaObject::invokeMethod(context, detail::LockedCall<std::decay_t<Call>>(std::forward<Call>(call)),
                              Qt::QueuedConnection);
#else
    QMetaObject::invokeMethod(context, std::forward<Call>(call), Qt::QueuedConnection);
#endif
}

} // namespace nimbra
