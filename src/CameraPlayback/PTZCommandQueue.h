#pragma once

#include "Models/PTZController.h"

#include <QtGlobal>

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

    // Never waits for the camera. `sendAgain` is true only for keep-alive re-sends of the same velocity.
    void submit(PTZVector velocity, bool sendAgain = false);

    PTZCommandQueue(std::shared_ptr<PTZController> controller, ResultHandler onResult);

private:
    // The drain task holds the queue strongly until it has sent the newest velocity.
    static QCoro::Task<void> drain(std::shared_ptr<PTZCommandQueue> self);

    const std::shared_ptr<PTZController> m_controller;
    const ResultHandler m_onResult;
    std::mutex m_lock;
    PTZVector m_desired;
    PTZVector m_sent;
    bool m_sendAgain = false;
    bool m_running = false;
};

} // namespace orlentis
