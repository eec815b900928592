#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <atomic>

namespace nimbra {

// One thread that runs submitted work in FIFO order. Owners name it "Orlentis." + owner.
// Work still queued when the queue is destroyed runs before the thread exits. The queue may be destroyed
// from its own thread (an owner released by its last task): the thread then finishes on state it shares
// with the queue object, never touching the destroyed object.
class SerialQueue {
public:
    using Work = std::function<void()>;

    // A handle to delayed work; cancel() before it starts keeps it from running.
    class Cancellable {
    public:
        Cancellable() = default;
        void cancel();
        bool isCancelled() const;

    private:
        friend class SerialQueue;
        std::shared_ptr<std::atomic<bool>> m_cancelled;
    };

    explicit SerialQueue(QString label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return m_label; }

    // Queues work and returns at once.
    void async(Work work);

    // Runs work on the queue and waits for it; runs inline when called from the queue itself.
    void sync(const Work& work);

    template <typename F>
    auto syncResult(F&& f) -> decltype(f())
    {
        using R = decltype(f());
        if constexpr (std::is_void_v<R>) {
            sync(std::forward<F>(f));
        } else {
            std::optional<R> result;
            sync([&] { result.emplace(f()); });
            return std::move(*result);
        }
    }

    // Queues work to run after `delay` (measured on the steady clock).
    Cancellable asyncAfter(std::chrono::nanoseconds delay, Work work);

    // True when the calling thread is this queue's thread.
    bool isCurrent() const;

private:
    struct Delayed {
        Work work;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };

    // Everything the thread uses; the thread holds its own reference so that it can outlive the queue object.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Work> ready;
        std::multimap<std::chrono::steady_clock::time_point, Delayed> delayed;
        bool stopping = false;
    };

    static void run(const std::shared_ptr<State>& state);

    QString m_label;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
    std::thread::id m_threadId;
};

} // namespace nimbra
