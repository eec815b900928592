#pragma once

#include <functional>
#include <utility>

namespace orlentis {

// The cancellation of one capture run: a flag its steps check, and the way to end the wait the
// run is in (opening the session, waiting for the video format or a picture). Main thread only:
// stops from other threads reach it by posting.
class EventCaptureCancellation {
public:
    bool isCancelled() const { return m_cancelled; }

    void cancel()
    {
        if (m_cancelled)
            return;
        m_cancelled = true;
        if (auto wake = std::exchange(m_wake, {}))
            wake();
    }

    // Called once at the cancellation, or at once when it has already happened. One wait at a
    // time: a new one replaces the previous.
    void setWake(std::function<void()> wake)
    {
        if (m_cancelled) {
            if (wake)
                wake();
            return;
        }
        m_wake = std::move(wake);
    }
    void clearWake() { m_wake = {}; }

private:
    bool m_cancelled = false;
    std::function<void()> m_wake;
};

} // namespace orlentis
