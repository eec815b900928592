#pragma once

#include "Support/TestEnvironment.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace orlentis::test {

template <typename T>
QCoro::Task<void> storeResult(QCoro::Task<T> task, std::optional<T>* out)
{
    out->emplace(co_await std::move(task));
}

// Runs a task on the event loop until it ends (or the time limit) and gives its value.
template <typename T>
std::optional<T> runTask(QCoro::Task<T> task, int timeoutMs = 20000)
{
    std::optional<T> result;
    storeResult(std::move(task), &result);
    waitUntil([&] { return result.has_value(); }, timeoutMs);
    return result;
}

} // namespace orlentis::test
