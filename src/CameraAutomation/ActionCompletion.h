#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

namespace orlentis {

// Awaits a callback-style operation: `start` is given the completion, which must be called
// exactly once on this thread, possibly before `start` returns.
template <typename T>
class ActionCompletion {
public:
    using Start = std::function<void(std::function<void(T)> complete)>;

    explicit ActionCompletion(Start start) : m_start(std::move(start)) {}

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> awaiting)
    {
        m_start([state = m_state](T value) {
            state->value = std::move(value);
            if (state->awaiting)
                std::exchange(state->awaiting, {}).resume();
        });
        if (m_state->value)
            return false; // completed at once: go on without suspending
        m_state->awaiting = awaiting;
        return true;
    }
    T await_resume() { return std::move(*m_state->value); }

private:
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> awaiting;
    };
    Start m_start;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace orlentis
