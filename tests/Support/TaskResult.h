#pragma once

#include "Support/TestEnvironment.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

namespace orlentis::test {

namespace detail {

// A free function: a coroutine lambda's captures end with its closure.
template <typename T>
QCoro::Task<> keepResult(QCoro::Task<T> task, std::optional<T>& result)
{
    result.emplace(co_await std::move(task));
}

} // namespace detail

// Runs a task to its end on the test's event loop and gives its result.
template <typename T>
T runToEnd(QCoro::Task<T> task, int timeoutMs = 30000)
{
    std::optional<T> result;
    auto waiter = detail::keepResult(std::move(task), result);
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, timeoutMs));
    return std::move(*result);
}

} // namespace orlentis::test
