#pragma once

#include "NimbraCore/QueuedCall.h"
#include "NimbraCore/SerialQueue.h"

#include <QMetaObject>
#include <QObject>

#include <coroutine>
#include <functional>
#include <optional>
#include <utility>

namespace orlentis {

// Awaitable that runs `work` on a serial queue and resumes the awaiting coroutine on the thread
// that awaited, through that thread's event loop (so the thread must run one). The work is queued
// when the coroutine suspends, so awaiting right after the call keeps it in call order with
// everything else queued from that thread.
template <typename R>
class QueueHandOff {
public:
    QueueHandOff(nimbra::SerialQueue& queue, std::function<R()> work)
        : m_queue(queue)
        , m_work(std::move(work))
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        // Created here, so it belongs to the awaiting thread; queued calls to it run there.
        auto* receiver = new QObject;
        m_queue.async([this, receiver, awaiting] {
            m_result.emplace(m_work());
            nimbra::queueCall(
                receiver,
                [receiver, awaiting] {
                    // Deleted later: it is the receiver of the event being handled right now.
                    receiver->deleteLater();
                    awaiting.resume();
                });
        });
    }

    R await_resume() { return std::move(*m_result); }

private:
    nimbra::SerialQueue& m_queue;
    std::function<R()> m_work;
    std::optional<R> m_result;
};

} // namespace orlentis
