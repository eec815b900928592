#pragma once

#include "Support/LogCapture.h"

#include <coroutine>
#include <optional>
#include <vector>

namespace orlentis::test {

using PlaybackLogCapture = LogCapture;

// A value that coroutines wait for until the test provides it.
template <typename T>
class ManualGate {
public:
    void open(T value)
    {
        m_value = std::move(value);
        auto waiters = std::move(m_waiters);
        for (auto waiter : waiters)
            waiter.resume();
    }
    bool hasWaiters() const { return !m_waiters.empty(); }

    struct Awaiter {
        ManualGate& gate;
        bool await_ready() const { return gate.m_value.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) { gate.m_waiters.push_back(handle); }
        T await_resume() const { return *gate.m_value; }
    };
    Awaiter operator co_await() { return Awaiter{*this}; }

private:
    std::optional<T> m_value;
    std::vector<std::coroutine_handle<>> m_waiters;
};

} // namespace orlentis::test
