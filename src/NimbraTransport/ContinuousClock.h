#pragma once

#include "NimbraCore/Clock.h"
#include "NimbraTransport/CancelToken.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <chrono>
#include <coroutine>
#include <memory>
#include <vector>

namespace nimbra {

// Monotonic time that keeps counting while the computer sleeps (CLOCK_BOOTTIME), so a daily
// check-in is due a day after the last one even across a suspend; a steady clock or a QTimer
// would stretch by the time spent asleep.
class ContinuousClock : public MonotonicClock {
public:
    // Resumes once this clock advanced by `duration`: true then, false when `cancel` fired first.
    virtual QCoro::Task<bool> sleep(Duration duration, CancelToken cancel) = 0;

    // The boot-time clock; its waits are a timerfd on CLOCK_BOOTTIME watched by the calling
    // thread's event loop.
    static std::shared_ptr<ContinuousClock> system();
};

// A clock moved by hand, for tests: sleeps end when advance() passes their deadline.
class ManualContinuousClock final : public ContinuousClock {
public:
    TimePoint now() const override { return m_now; }
    QCoro::Task<bool> sleep(Duration duration, CancelToken cancel) override;

    void advance(Duration by);
    // Every duration a sleep was asked for, in order.
    const QList<Duration>& requestedSleeps() const { return m_requested; }
    int sleepers() const { return m_sleepers; }

private:
    struct Wake {
        ManualContinuousClock* clock;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { clock->m_waiting.push_back(handle); }
        void await_resume() const noexcept {}
    };
    // Resumes every sleeper once; each rechecks its own deadline.
    void wakeAll();

    std::vector<std::coroutine_handle<>> m_waiting;
    TimePoint m_now{std::chrono::hours(1000)};
    QList<Duration> m_requested;
    int m_sleepers = 0;
};

} // namespace nimbra
