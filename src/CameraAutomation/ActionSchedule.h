#pragma once

#include <QObject>

#include <chrono>
#include <functional>

namespace orlentis {

// Runs `work` after `delay` on the monotonic clock unless the returned function is called first.
// Retry waits and the speech time limit go through it, so tests can stand in a manual schedule.
struct ActionSchedule {
    using Function = std::function<std::function<void()>(std::chrono::nanoseconds delay, std::function<void()> work)>;

    // Single-shot timers owned by `owner` (Qt timers run on the monotonic clock).
    static Function timers(QObject* owner);
};

} // namespace orlentis
