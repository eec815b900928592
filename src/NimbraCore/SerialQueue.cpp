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
    , m_state(std::make_shared<State>())
{
    std::unique_lock lock(m_state->mutex);
    m_thread = std::thread([state = m_state] { run(state); });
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
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->wake.notify_all();
    // From its own thread the queue cannot wait for itself: the thread drains the remaining work on the
    // shared state when the current work item returns, then exits.
    if (isCurrent())
        m_thread.detach();
    else if (m_thread.joinable())
        m_thread.join();
}

void SerialQueue::async(Work work)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->ready.push_back(std::move(work));
    }
    m_state->wake.notify_one();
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
        std::lock_guard lock(m_state->mutex);
        m_state->delayed.emplace(std::chrono::steady_clock::now() + delay, Delayed{std::move(work), handle.m_cancelled});
    }
    m_state->wake.notify_one();
    return handle;
}

bool SerialQueue::isCurrent() const
{
    return std::this_thread::get_id() == m_threadId;
}

void SerialQueue::run(const std::shared_ptr<State>& state)
{
    {
        // Wait until the constructor has recorded the thread id.
        std::lock_guard lock(state->mutex);
    }
    std::unique_lock lock(state->mutex);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        while (!state->delayed.empty() && state->delayed.begin()->first <= now) {
            Delayed item = std::move(state->delayed.begin()->second);
            state->delayed.erase(state->delayed.begin());
            if (!item.cancelled->load())
                state->ready.push_back([work = std::move(item.work), cancelled = item.cancelled] {
                    if (!cancelled->load())
                        work();
                });
        }
        if (!state->ready.empty()) {
            Work work = std::move(state->ready.front());
            state->ready.pop_front();
            lock.unlock();
            work();
            work = nullptr; // release what the work captured before taking the lock again
            lock.lock();
            continue;
        }
        if (state->stopping)
            return; // delayed work that has not come due is dropped with the queue
        if (state->delayed.empty())
            state->wake.wait(lock);
        else
            state->wake.wait_until(lock, state->delayed.begin()->first);
    }
}

} // namespace nimbra
