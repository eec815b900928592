#pragma once

#include "CameraPlayback/LivePlaybackRenderer.h"
#include "NimbraCore/SerialQueue.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace orlentis {

// Where the sessions of one playback meet the renderer of whatever display view is attached.
// Frames of the current session go from the session's thread straight to the renderer; frames of
// any other session are dropped. While video is hidden the renderer may keep decoding for a
// grace period, so showing it again soon needs no new key frame.
//
// Every operation but attach() and the grace timer expects the caller to hold lock().
class LivePlaybackRenderTarget : public std::enable_shared_from_this<LivePlaybackRenderTarget> {
public:
    static std::shared_ptr<LivePlaybackRenderTarget> make();

    std::mutex& lock() { return m_mutex; }

    // Takes the lock itself. True when it configured the renderer with a known format.
    bool attach(std::shared_ptr<LivePlaybackRenderer> renderer);
    // No renderer detaches whatever is attached; another renderer than the attached one does nothing.
    void detach(const std::shared_ptr<LivePlaybackRenderer>& renderer);
    void reset(const QString& reason);
    void beginSession(std::int64_t sessionID);
    // True when it configured the renderer with the latest format.
    bool setVideoPresentationActive(bool active, std::optional<std::chrono::nanoseconds> grace, const QString& reason);
    void applyFormat(const LiveVideoFormat& format, std::int64_t sessionID);
    void enqueue(const LiveVideoFrame& frame, std::int64_t sessionID);
    // Ends the renderer's session and marks video hidden without grace.
    void deactivate(const QString& reason);

    std::optional<std::int64_t> sessionID() const { return m_sessionID; }
    const std::optional<LiveVideoFormat>& latestVideoFormat() const { return m_latestVideoFormat; }
    const std::shared_ptr<LivePlaybackRenderer>& renderer() const { return m_renderer; }
    bool isDecodingWhileHidden() const { return m_decodingWhileHidden; }

private:
    LivePlaybackRenderTarget() = default;
    void cancelHiddenTeardown();
    void scheduleHiddenTeardown(std::chrono::nanoseconds grace, const QString& reason);

    static nimbra::SerialQueue& timerQueue();

    std::mutex m_mutex;
    std::shared_ptr<LivePlaybackRenderer> m_renderer;
    std::optional<LiveVideoFormat> m_latestVideoFormat;
    bool m_videoPresentationActive = true;
    bool m_decodingWhileHidden = false;
    std::optional<nimbra::SerialQueue::Cancellable> m_hiddenTeardown;
    std::optional<std::int64_t> m_sessionID;
};

} // namespace orlentis
