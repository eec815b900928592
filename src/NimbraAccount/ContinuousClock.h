#pragma once

#include "NimbraCore/Clock.h"
#include "NimbraTransport/CancelToken.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

namespace nimbra {

// Monotonic time that keeps counting while the computer sleeps (CLOCK_BOOTTIME), so a daily
// check-in is due a day after the last one even across a suspend; a steady clock or a QTimer
// would stretch by the time spent asleep.
class ContinuousClock final : public MonotonicClock {
public:
    TimePoint now() const override;

    static std::shared_ptr<ContinuousClock> shared();

    // Waits until this clock advanced by `duration` (a timerfd on CLOCK_BOOTTIME watched by the
    // calling thread's event loop). False when `cancel` fired first.
    static QCoro::Task<bool> sleep(std::chrono::nanoseconds duration, CancelToken cancel);
};

} // namespace nimbra
