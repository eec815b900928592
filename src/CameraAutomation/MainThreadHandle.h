#pragma once

#include "NimbraCore/QueuedCall.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <functional>
#include <memory>

namespace orlentis {

// The way back to a main-thread object from callbacks on other threads (a run's stop, the
// audio arbiter's queue). Copies may live and die on any thread; the object is looked at only
// on the main thread, and clear() there (in the owner's destructor) makes later posts do nothing.
// A QPointer cannot stand in: its reference count is not safe to copy on another thread.
template <typename T>
class MainThreadHandle {
public:
    explicit MainThreadHandle(T* object) : m_target(std::make_shared<Target>(object)) {}

    void clear() { m_target->object = nullptr; }

    // Runs `work` with the object on the main thread, if it still exists then.
    void post(std::function<void(T&)> work) const
    {
        nimbra::queueCall(
            QCoreApplication::instance(),
            [target = m_target, work = std::move(work)] {
                if (target->object)
                    work(*target->object);
            });
    }

private:
    struct Target {
        T* object = nullptr;
    };
    std::shared_ptr<Target> m_target;
};

} // namespace orlentis
