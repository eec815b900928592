#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace nimbra {

// Every process-wide instance (a `shared()`, a store opened on the user's folders, a cache) is a
// `ProcessWide<T>`, made at its first use. Each one lists itself here, so that forgetAll() can
// give the next use a fresh instance made from the environment of that moment, as a new process
// would: the test main calls it between test cases. The application never does.
class ProcessWideInstances {
public:
    static void forgetAll();

    class Entry {
    public:
        Entry();
        virtual ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        virtual void forget() = 0;
    };
};

template <typename T>
class ProcessWide final : public ProcessWideInstances::Entry {
public:
    using Make = std::function<std::shared_ptr<T>()>;

    // What forgetAll() does. A caller may still hold a reference to an instance handed out by
    // reference: the replaced one is kept (`keepOld`) until the holder itself goes, at the process's
    // end as before. One handed out as a shared pointer may be released (`releaseOld`): it lives as
    // long as its last holder. An instance that holds nothing a test case could tell from a fresh
    // one's (threads, a loaded library) may serve every case (`stay`).
    enum class Forgotten { keepOld, releaseOld, stay };

    explicit ProcessWide(Make make, Forgotten forgotten = Forgotten::keepOld)
        : m_make(std::move(make)), m_forgotten(forgotten)
    {
    }

    // A value made with its default constructor.
    ProcessWide()
        : ProcessWide([] { return std::make_shared<T>(); })
    {
    }

    // The instance, made now if there is none. Made under the lock, as a function's static would
    // be: making it may use other process-wide instances, never this one.
    std::shared_ptr<T> get()
    {
        const std::lock_guard lock(m_lock);
        if (!m_made) {
            m_instance = m_make();
            m_made = true;
        }
        return m_instance;
    }

    T& operator*() { return *get(); }
    T* operator->() { return get().get(); }

    void forget() override
    {
        const std::lock_guard lock(m_lock);
        if (m_forgotten == Forgotten::stay)
            return;
        if (m_instance && m_forgotten == Forgotten::keepOld)
            m_retired.push_back(m_instance);
        m_instance.reset();
        m_made = false;
    }

private:
    const Make m_make;
    const Forgotten m_forgotten;
    std::mutex m_lock;
    std::shared_ptr<T> m_instance;
    // A make may answer none (a library that is not there): that too is made once.
    bool m_made = false;
    std::vector<std::shared_ptr<T>> m_retired;
};

// For an instance that lives until the process ends and is never destroyed (threads may still use
// it while static destructors run): a shared pointer that does not delete.
template <typename T>
std::shared_ptr<T> neverDeleted(T* instance)
{
    return std::shared_ptr<T>(instance, [](T*) {});
}

} // namespace nimbra
