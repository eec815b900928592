#pragma once

#include "Models/PTZController.h"

#include <QtGlobal>

#include <coroutine>
#include <vector>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace orlentis {

// Carries the continuous velocity of one camera to its controller: at most one request in flight,
// the newest wanted velocity sent next, overtaken ones dropped, zero sent as a stop, and a failed
// stop repeated once half a second later. A failed move is never repeated.
class PTZCommandQueue : public std::enable_shared_from_this<PTZCommandQueue> {
public:
    // Called once per completed request: no error on success. Runs on the drain task.
    using ResultHandler = std::function<void(std::optional<PTZError>)>;

    static constexpr std::chrono::milliseconds kStopRetryDelay{500};

    static std::shared_ptr<PTZCommandQueue> make(std::shared_ptr<PTZController> controller, ResultHandler onResult);

    // How often a held move is re-sent so that the camera's continuous-move time-out never ends it:
    // half the time-out, within 0.5 s and 5 s; a time-out that is not a number gives 5 s.
    static std::chrono::milliseconds keepAlivePeriod(double moveTimeoutSeconds);

    // Never waits for the camera. `sendAgain` is true only for keep-alive re-sends of the same velocity.
    void submit(PTZVector velocity, bool sendAgain = false);

    PTZCommandQueue(std::shared_ptr<PTZController> controller, ResultHandler onResult);

    // Completes once no request is in flight and nothing newer waits to be sent. A position request
    // (preset, home) awaits this after submitting zero: an ONVIF Stop also ends absolute moves, so a
    // stop landing after GotoHome would halt the camera while the call reported success.
    QCoro::Task<void> untilIdle();
    // Submits zero and waits until the queue is idle: the step before every position request.
    QCoro::Task<void> stopAndWait();

private:
    struct IdleAwaiter {
        PTZCommandQueue* queue;
        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> waiter);
        void await_resume() const noexcept {}
    };

    // The drain task holds the queue strongly until it has sent the newest velocity.
    static QCoro::Task<void> drain(std::shared_ptr<PTZCommandQueue> self);

    const std::shared_ptr<PTZController> m_controller;
    const ResultHandler m_onResult;
    std::mutex m_lock;
    PTZVector m_desired;
    PTZVector m_sent;
    bool m_sendAgain = false;
    bool m_running = false;
    std::vector<std::coroutine_handle<>> m_idleWaiters;
};

} // namespace orlentis
