#pragma once

#include "NimbraTransport/CancelToken.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <chrono>
#include <coroutine>
#include <memory>
#include <vector>

namespace orlentis {

// Time that keeps counting while the computer sleeps (CLOCK_BOOTTIME), for waits measured in
// hours: a daily check-in must be due after a day of wall time, suspended or not, which a
// steady_clock or a QTimer alone would not see.
class ContinuousClock {
public:
    using Duration = std::chrono::nanoseconds;

    virtual ~ContinuousClock() = default;

    // Since an arbitrary origin.
    virtual Duration now() const = 0;
    // Resumes once `duration` has passed on this clock, or as soon as `cancel` fires.
    virtual QCoro::Task<void> sleep(Duration duration, nimbra::CancelToken cancel) = 0;

    // The boot-time clock; its waits recheck the clock at least once a minute, so time spent
    // suspended is counted within a minute of waking.
    static std::shared_ptr<ContinuousClock> system();
};

// A clock moved by hand, for tests: sleeps end when advance() passes their deadline.
class ManualContinuousClock final : public ContinuousClock {
public:
    Duration now() const override { return m_now; }
    QCoro::Task<void> sleep(Duration duration, nimbra::CancelToken cancel) override;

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
    Duration m_now{std::chrono::hours(1000)};
    QList<Duration> m_requested;
    int m_sleepers = 0;
};

} // namespace orlentis
