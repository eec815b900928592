#pragma once

#include "NimbraCore/QueuedCall.h"

#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <coroutine>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace orlentis {

// A one-shot result that one coroutine awaits and any number of parties may try to complete:
// the first `resolve` wins, later ones do nothing. The waiter is resumed on its own thread
// through that thread's event loop, never inside `resolve`, so a resolver (a receive handler
// walking its buffer, another thread) is never re-entered by the resumed coroutine.
template <typename T>
class OneShot {
public:
    OneShot() : m_state(std::make_shared<State>()) {}

    bool resolve(T value) const
    {
        std::unique_lock lock(m_state->mutex);
        if (m_state->value)
            return false;
        m_state->value = std::move(value);
        const auto waiter = std::exchange(m_state->waiter, {});
        const QPointer<QObject> context = m_state->context;
        lock.unlock();
        if (waiter && context)
            nimbra::queueCall(context.data(), [waiter] { waiter.resume(); });
        return true;
    }

    bool isResolved() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->value.has_value();
    }

    auto operator co_await() const
    {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const
            {
                std::lock_guard lock(state->mutex);
                return state->value.has_value();
            }
            bool await_suspend(std::coroutine_handle<> handle)
            {
                std::lock_guard lock(state->mutex);
                if (state->value)
                    return false;
                state->waiter = handle;
                // The dispatcher is a QObject of the awaiting thread: resumptions posted to it run there.
                state->context = QThread::currentThread()->eventDispatcher();
                return true;
            }
            T await_resume()
            {
                std::lock_guard lock(state->mutex);
                return *state->value;
            }
        };
        return Awaiter{m_state};
    }

private:
    struct State {
        std::mutex mutex;
        std::optional<T> value;
        std::coroutine_handle<> waiter;
        QPointer<QObject> context;
    };
    std::shared_ptr<State> m_state;
};

} // namespace orlentis
