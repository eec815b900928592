#pragma once

#include <coroutine>
#include <vector>

namespace orlentis::test {

// Holds a scripted answer back until the test opens it, so answers can arrive in any order.
struct Gate {
    bool isOpen = false;
    std::vector<std::coroutine_handle<>> waiters;

    void open()
    {
        isOpen = true;
        auto resuming = std::move(waiters);
        waiters.clear();
        for (auto handle : resuming)
            handle.resume();
    }
    auto wait()
    {
        struct Awaiter {
            Gate* gate;
            bool await_ready() const { return gate->isOpen; }
            void await_suspend(std::coroutine_handle<> handle) { gate->waiters.push_back(handle); }
            void await_resume() const {}
        };
        return Awaiter{this};
    }
};

} // namespace orlentis::test
