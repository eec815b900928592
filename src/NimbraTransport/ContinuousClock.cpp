#include "NimbraTransport/ContinuousClock.h"

#include <QCoro/QCoroSignal>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <utility>

namespace nimbra {

namespace {

// Emits done() once, when the timer expires or the token is cancelled.
class BootTimeTimer : public QObject {
    Q_OBJECT
public:
    explicit BootTimeTimer(std::chrono::nanoseconds duration)
    {
        m_fd = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (m_fd < 0)
            return;
        const auto ns = std::max<std::int64_t>(duration.count(), 1); // zero would disarm the timer
        itimerspec spec{};
        spec.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        spec.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        if (::timerfd_settime(m_fd, 0, &spec, nullptr) != 0)
            return;
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            std::uint64_t expirations = 0;
            [[maybe_unused]] const auto read = ::read(m_fd, &expirations, sizeof expirations);
            finish(true);
        });
        m_armed = true;
    }
    ~BootTimeTimer() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool armed() const { return m_armed; }
    bool finished() const { return m_finished; }
    bool expired() const { return m_expired; }

    void finish(bool expired)
    {
        if (m_finished)
            return;
        m_finished = true;
        m_expired = expired;
        if (m_notifier)
            m_notifier->setEnabled(false);
        Q_EMIT done();
    }

Q_SIGNALS:
    void done();

private:
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    bool m_armed = false;
    bool m_finished = false;
    bool m_expired = false;
};

class BootTimeClock final : public ContinuousClock {
public:
    TimePoint now() const override
    {
        timespec spec{};
        ::clock_gettime(CLOCK_BOOTTIME, &spec);
        return TimePoint(Duration(static_cast<std::int64_t>(spec.tv_sec) * 1'000'000'000 + spec.tv_nsec));
    }

    QCoro::Task<bool> sleep(Duration duration, CancelToken cancel) override
    {
        if (cancel.isCancelled())
            co_return false;
        auto timer = std::make_unique<BootTimeTimer>(duration);
        if (!timer->armed())
            co_return false;
        QPointer<BootTimeTimer> guarded = timer.get();
        const int handler = cancel.onCancel([guarded] {
            if (guarded)
                QMetaObject::invokeMethod(guarded, [guarded] {
                    if (guarded)
                        guarded->finish(false);
                });
        });
        if (!timer->finished())
            co_await qCoro(timer.get(), &BootTimeTimer::done);
        cancel.removeHandler(handler);
        co_return timer->expired();
    }
};

} // namespace

std::shared_ptr<ContinuousClock> ContinuousClock::system()
{
    static const auto clock = std::make_shared<BootTimeClock>();
    return clock;
}

QCoro::Task<bool> ManualContinuousClock::sleep(Duration duration, CancelToken cancel)
{
    m_requested.append(duration);
    const TimePoint deadline = m_now + duration;
    const int handler = cancel.onCancel([this] { wakeAll(); });
    ++m_sleepers;
    while (!cancel.isCancelled() && m_now < deadline)
        co_await Wake{this};
    --m_sleepers;
    cancel.removeHandler(handler);
    co_return m_now >= deadline;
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

} // namespace nimbra

#include "ContinuousClock.moc"
