#pragma once

#include "CameraCapture/LiveCameraCapture.h"
#include "LiveStreaming/LiveMediaCaptureSink.h"

#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace orlentis {

// The capture sink an automatic capture registers on its own live session: passes media (audio
// only when asked for) and breaks in the stream to the capture, notes that a video format arrived,
// and keeps the text of the failure that ended the stream. `receive` and `interrupted` run on the
// session's media thread; the rest on the main thread. The lock is never held while calling into
// the capture.
class EventMediaSink final : public LiveMediaCaptureSink {
public:
    EventMediaSink(std::shared_ptr<LiveCameraCapture> capture, bool includeAudio);

    void receive(const LiveStreamEvent::Payload& payload) override;
    void interrupted(const QString& reason) override;

    // A failure the session reported: replaces an earlier text, ends the capture's stream.
    void reportFailure(const QString& message);
    // The session's events ended unasked. Its own failure text, when it gave one, stays: that
    // (a refused password, an unreachable camera) is what the user needs to read.
    void reportEnded(const QString& message);

    bool hasVideo() const;
    std::optional<QString> errorMessage() const;

private:
    const std::shared_ptr<LiveCameraCapture> m_capture;
    const bool m_includeAudio;
    mutable std::mutex m_lock;
    bool m_hasVideo = false;
    std::optional<QString> m_errorMessage;
};

} // namespace orlentis
