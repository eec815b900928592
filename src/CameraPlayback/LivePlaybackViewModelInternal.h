// What the LivePlaybackViewModel*.cpp files share: the main-thread relay, the session task's handle, small helpers.
#pragma once

#include "CameraPlayback/LivePlaybackViewModel.h"
#include "NimbraCore/QueuedCall.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <coroutine>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace orlentis {

// Lets media threads reach the view model on the main thread, and only while it exists.
class LivePlaybackViewModel::MainThreadRelay {
public:
    explicit MainThreadRelay(LivePlaybackViewModel* viewModel) : m_viewModel(viewModel) {}

    void clear()
    {
        std::lock_guard guard(m_mutex);
        m_viewModel = nullptr;
    }

    void post(std::function<void(LivePlaybackViewModel&)> work)
    {
        std::lock_guard guard(m_mutex);
        if (!m_viewModel)
            return;
        QPointer<LivePlaybackViewModel> target(m_viewModel);
        nimbra::queueCall(
            m_viewModel,
            [target, work = std::move(work)] {
                if (target)
                    work(*target);
            });
    }

private:
    std::mutex m_mutex;
    LivePlaybackViewModel* m_viewModel;
};

// The session task's handle: cancelled by stop and tear-down, awaited by the stop's clean-up.
struct LivePlaybackViewModel::EventTask {
    bool cancelled = false;
    bool finished = false;
    std::vector<std::coroutine_handle<>> waiters;

    void finish()
    {
        finished = true;
        auto pending = std::move(waiters);
        for (auto waiter : pending)
            waiter.resume();
    }

    struct Awaiter {
        EventTask& task;
        bool await_ready() const { return task.finished; }
        void await_suspend(std::coroutine_handle<> handle) { task.waiters.push_back(handle); }
        void await_resume() const {}
    };
    Awaiter operator co_await() { return Awaiter{*this}; }
};

namespace livePlayback {

inline const QString kCameraStreamStopped = QStringLiteral("The camera stream stopped.");

inline QString booleanText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Stops a session that nobody waits for any more.
inline QCoro::Task<> stopInBackground(std::shared_ptr<LiveStreamSession> session)
{
    if (session)
        co_await session->stop();
}

} // namespace livePlayback

} // namespace orlentis
