#include "OrlentisAccountUI/ContinuousClock.h"

#include <QTimer>

#include <ctime>

namespace orlentis {
namespace {

// Resumes the coroutine on the timer's next timeout, straight from the signal.
struct Timeout {
    QTimer* timer;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        QObject::connect(timer, &QTimer::timeout, timer, [handle] { handle.resume(); }, Qt::SingleShotConnection);
    }
    void await_resume() const noexcept {}
};

class BootTimeClock final : public ContinuousClock {
public:
    Duration now() const override
    {
        timespec value{};
        clock_gettime(CLOCK_BOOTTIME, &value);
        return std::chrono::seconds(value.tv_sec) + std::chrono::nanoseconds(value.tv_nsec);
    }

    QCoro::Task<void> sleep(Duration duration, nimbra::CancelToken cancel) override
    {
        // QTimer runs on the monotonic clock, which stops during suspend: wait in slices and
        // compare with the boot-time deadline after each.
        constexpr Duration kSlice = std::chrono::seconds(60);
        const Duration deadline = now() + duration;
        auto timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        QTimer* raw = timer.get();
        const int handler = cancel.onCancel([raw] { raw->start(0); });
        while (!cancel.isCancelled()) {
            const Duration remaining = deadline - now();
            if (remaining <= Duration::zero())
                break;
            const auto slice = std::chrono::ceil<std::chrono::milliseconds>(std::min(remaining, kSlice));
            raw->start(std::max<qint64>(1, slice.count()));
            co_await Timeout{raw};
        }
        cancel.removeHandler(handler);
        // This may run inside the timer's own signal.
        timer.release()->deleteLater();
    }
};

} // namespace

std::shared_ptr<ContinuousClock> ContinuousClock::system()
{
    static const auto clock = std::make_shared<BootTimeClock>();
    return clock;
}

QCoro::Task<void> ManualContinuousClock::sleep(Duration duration, nimbra::CancelToken cancel)
{
    m_requested.append(duration);
    const Duration deadline = m_now + duration;
    const int handler = cancel.onCancel([this] { wakeAll(); });
    ++m_sleepers;
    while (!cancel.isCancelled() && m_now < deadline)
        co_await Wake{this};
    --m_sleepers;
    cancel.removeHandler(handler);
}

void ManualContinuousClock::advance(Duration by)
{
    m_now += by;
    wakeAll();
}

void ManualContinuousClock::wakeAll()
{
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto handle : waiting)
        handle.resume();
}

} // namespace orlentis
