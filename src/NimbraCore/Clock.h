#pragma once

#include "NimbraCore/Date.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace nimbra {

// Monotonic time for timeouts and retry delays; injectable so tests can move time by hand.
class MonotonicClock {
public:
    using Duration = std::chrono::nanoseconds;
    using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;

    virtual ~MonotonicClock() = default;
    virtual TimePoint now() const = 0;

    // The process-wide clock backed by std::chrono::steady_clock.
    static std::shared_ptr<MonotonicClock> system();
};

// Wall-clock time for persisted dates; injectable for tests.
class WallClock {
public:
    virtual ~WallClock() = default;
    virtual Date now() const = 0;

    static std::shared_ptr<WallClock> system();
};

class ManualMonotonicClock final : public MonotonicClock {
public:
    TimePoint now() const override
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    void advance(Duration by)
    {
        std::lock_guard lock(m_mutex);
        m_now += by;
    }

private:
    mutable std::mutex m_mutex;
    TimePoint m_now{Duration(1'000'000'000)};
};

class ManualWallClock final : public WallClock {
public:
    explicit ManualWallClock(Date start = Date::fromSecondsSinceReferenceDate(0)) : m_now(start) {}
    Date now() const override
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    void set(Date date)
    {
        std::lock_guard lock(m_mutex);
        m_now = date;
    }
    void advance(double seconds)
    {
        std::lock_guard lock(m_mutex);
        m_now = m_now.addingSeconds(seconds);
    }

private:
    mutable std::mutex m_mutex;
    Date m_now;
};

} // namespace nimbra
