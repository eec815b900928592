#include "CameraPlayback/PTZCommandQueue.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace orlentis {

namespace {

// Exact component equality; -0 equals 0.
bool sameVelocity(const PTZVector& a, const PTZVector& b)
{
    return a.pan == b.pan && a.tilt == b.tilt && a.zoom == b.zoom;
}

// Coarse timers may fire early; the retry must come no sooner than the delay on the monotonic clock.
QCoro::Task<void> sleepAtLeast(std::chrono::milliseconds delay)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < delay.count()) {
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setSingleShot(true);
        timer.start(std::chrono::milliseconds(delay.count() - elapsed.elapsed()));
        co_await qCoro(timer).waitForTimeout();
    }
}

} // namespace

std::shared_ptr<PTZCommandQueue> PTZCommandQueue::make(std::shared_ptr<PTZController> controller,
                                                       ResultHandler onResult)
{
    return std::make_shared<PTZCommandQueue>(std::move(controller), std::move(onResult));
}

PTZCommandQueue::PTZCommandQueue(std::shared_ptr<PTZController> controller, ResultHandler onResult)
    : m_controller(std::move(controller)), m_onResult(std::move(onResult))
{
}

std::chrono::milliseconds PTZCommandQueue::keepAlivePeriod(double moveTimeoutSeconds)
{
    if (std::isnan(moveTimeoutSeconds))
        return std::chrono::milliseconds(5000);
    const double seconds = std::clamp(moveTimeoutSeconds * 0.5, 0.5, 5.0);
    return std::chrono::milliseconds(std::llround(seconds * 1000));
}

QCoro::Task<void> PTZCommandQueue::untilIdle()
{
    // Keeps the queue alive while waiting, like the drain task.
    auto self = shared_from_this();
    co_await IdleAwaiter{self.get()};
}

QCoro::Task<void> PTZCommandQueue::stopAndWait()
{
    auto self = shared_from_this();
    submit(PTZVector::zero());
    co_await untilIdle();
}

bool PTZCommandQueue::IdleAwaiter::await_suspend(std::coroutine_handle<> waiter)
{
    std::lock_guard guard(queue->m_lock);
    if (!queue->m_running)
        return false;
    queue->m_idleWaiters.push_back(waiter);
    return true;
}

void PTZCommandQueue::submit(PTZVector velocity, bool sendAgain)
{
    {
        std::lock_guard guard(m_lock);
        m_desired = velocity;
        if (sendAgain)
            m_sendAgain = true;
        if (m_running)
            return;
        if (sameVelocity(m_desired, m_sent) && !m_sendAgain)
            return;
        m_running = true;
    }
    // The controllers' network objects belong to the submitting thread's event loop, so the drain
    // task runs there; it suspends at its first request and never blocks the caller.
    drain(shared_from_this());
}

QCoro::Task<void> PTZCommandQueue::drain(std::shared_ptr<PTZCommandQueue> self)
{
    for (;;) {
        PTZVector command;
        {
            std::lock_guard guard(self->m_lock);
            command = self->m_desired;
            if (sameVelocity(command, self->m_sent) && !self->m_sendAgain) {
                self->m_running = false;
                // Waiters resume from the event loop, after this task has ended.
                for (auto waiter : std::exchange(self->m_idleWaiters, {}))
                    QTimer::singleShot(0, [waiter] { waiter.resume(); });
                co_return;
            }
            self->m_sendAgain = false;
        }

        PTZResult<void> result;
        if (command.isZero())
            result = co_await self->m_controller->stop();
        else
            result = co_await self->m_controller->move(command);
        if (result) {
            if (self->m_onResult)
                self->m_onResult(std::nullopt);
        } else {
            if (self->m_onResult)
                self->m_onResult(result.error());
            if (command.isZero()) {
                // A camera left moving is worse than a late second stop; its outcome is not reported.
                co_await sleepAtLeast(kStopRetryDelay);
                (void)co_await self->m_controller->stop();
            }
        }

        std::lock_guard guard(self->m_lock);
        self->m_sent = command;
    }
}

} // namespace orlentis
