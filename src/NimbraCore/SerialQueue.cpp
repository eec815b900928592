#include "NimbraCore/SerialQueue.h"

#include <pthread.h>

namespace nimbra {

void SerialQueue::Cancellable::cancel()
{
    if (m_cancelled)
        m_cancelled->store(true);
}

bool SerialQueue::Cancellable::isCancelled() const
{
    return m_cancelled && m_cancelled->load();
}

SerialQueue::SerialQueue(QString label)
    : m_label(std::move(label))
{
    std::unique_lock lock(m_mutex);
    m_thread = std::thread([this] { run(); });
    m_threadId = m_thread.get_id();
    // Linux limits thread names to 15 bytes; keep the distinctive tail of the label.
    QByteArray name = m_label.toUtf8();
    if (name.startsWith("Orlentis."))
        name = name.mid(9);
    pthread_setname_np(m_thread.native_handle(), name.left(15).constData());
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (isCurrent())
        m_thread.detach();
    else if (m_thread.joinable())
        m_thread.join();
}

void SerialQueue::async(Work work)
{
    {
        std::lock_guard lock(m_mutex);
        m_ready.push_back(std::move(work));
    }
    m_wake.notify_one();
}

void SerialQueue::sync(const Work& work)
{
    if (isCurrent()) {
        work();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    async([&] {
        work();
        std::lock_guard lock(doneMutex);
        done = true;
        doneSignal.notify_one();
    });
    std::unique_lock lock(doneMutex);
    doneSignal.wait(lock, [&] { return done; });
}

SerialQueue::Cancellable SerialQueue::asyncAfter(std::chrono::nanoseconds delay, Work work)
{
    Cancellable handle;
    handle.m_cancelled = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard lock(m_mutex);
        m_delayed.emplace(std::chrono::steady_clock::now() + delay, Delayed{std::move(work), handle.m_cancelled});
    }
    m_wake.notify_one();
    return handle;
}

bool SerialQueue::isCurrent() const
{
    return std::this_thread::get_id() == m_threadId;
}

void SerialQueue::run()
{
    {
        // Wait until the constructor has recorded the thread id.
        std::lock_guard lock(m_mutex);
    }
    std::unique_lock lock(m_mutex);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        while (!m_delayed.empty() && m_delayed.begin()->first <= now) {
            Delayed item = std::move(m_delayed.begin()->second);
            m_delayed.erase(m_delayed.begin());
            if (!item.cancelled->load())
                m_ready.push_back([work = std::move(item.work), cancelled = item.cancelled] {
                    if (!cancelled->load())
                        work();
                });
        }
        if (!m_ready.empty()) {
            Work work = std::move(m_ready.front());
            m_ready.pop_front();
            lock.unlock();
            work();
            lock.lock();
            continue;
        }
        if (m_stopping)
            return; // delayed work that has not come due is dropped with the queue
        if (m_delayed.empty())
            m_wake.wait(lock);
        else
            m_wake.wait_until(lock, m_delayed.begin()->first);
    }
}

} // namespace nimbra
