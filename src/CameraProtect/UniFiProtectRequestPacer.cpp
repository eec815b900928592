#include "CameraProtect/UniFiProtectRequestPacer.h"

#include "NimbraCore/ProcessWide.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

namespace orlentis {

namespace {

// A coroutine's parameters live in its frame, a lambda's captures in the closure: the pacer (and
// with it the closure that started this sleep) may be destroyed while a call waits.
QCoro::Task<> sleepUntil(std::shared_ptr<nimbra::MonotonicClock> clock, nimbra::MonotonicClock::TimePoint deadline)
{
    while (clock->now() < deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock->now());
        co_await QCoro::sleepFor(std::max(left, std::chrono::milliseconds(1)));
    }
}

} // namespace

UniFiProtectRequestPacer::UniFiProtectRequestPacer(std::shared_ptr<nimbra::MonotonicClock> clock, Sleep sleep)
    : m_clock(std::move(clock))
    , m_sleep(std::move(sleep))
{
    if (!m_sleep) {
        m_sleep = [clock = m_clock](nimbra::MonotonicClock::TimePoint deadline) {
            return sleepUntil(clock, deadline);
        };
    }
}

UniFiProtectRequestPacer& UniFiProtectRequestPacer::shared()
{
    static nimbra::ProcessWide<UniFiProtectRequestPacer> pacer;
    return *pacer;
}

QCoro::Task<bool> UniFiProtectRequestPacer::waitForSlot(QString key, bool background)
{
    auto alive = m_alive;
    if (!background)
        ++m_waitingForeground[key];
    const int limit = background ? kBackgroundLimit : kLimit;
    bool passed = false;
    for (;;) {
        const auto now = m_clock->now();
        QList<nimbra::MonotonicClock::TimePoint> active;
        for (const auto instant : m_recent.value(key)) {
            if (now - instant < kWindow)
                active.append(instant);
        }
        const bool yields = background && m_waitingForeground.value(key) > 0;
        if (active.size() < limit && !yields) {
            active.append(now);
            m_recent.insert(key, active);
            passed = true;
            break;
        }
        m_recent.insert(key, active);
        const auto deadline = active.size() < limit ? now + kYieldInterval : active.at(active.size() - limit) + kWindow;
        co_await m_sleep(deadline);
        if (!*alive)
            co_return false;
    }
    if (!background)
        --m_waitingForeground[key];
    co_return passed;
}

} // namespace orlentis
