#include "CameraEvents/EventMediaSink.h"

namespace orlentis {

EventMediaSink::EventMediaSink(std::shared_ptr<LiveCameraCapture> capture, bool includeAudio)
    : m_capture(std::move(capture))
    , m_includeAudio(includeAudio)
{
}

void EventMediaSink::receive(const LiveStreamEvent::Payload& payload)
{
    // Decided by the case alone: this is the per-payload path of the session.
    if (!m_includeAudio
        && (std::holds_alternative<LiveAudioFormat>(payload) || std::holds_alternative<LiveAudioFrame>(payload)
            || std::holds_alternative<LiveAudioError>(payload)))
        return;
    m_capture->receive(payload);
    // Raised only after the capture took the format, so a recording may start on it at once.
    if (std::holds_alternative<LiveVideoFormat>(payload)) {
        std::lock_guard lock(m_lock);
        m_hasVideo = true;
    }
}

void EventMediaSink::interrupted(const QString& reason)
{
    // A break, not the end: the session goes on. It stops a recording (whose movie keeps the
    // reason as its note); it is not the stream's failure, which a snapshot would report.
    m_capture->interrupted(reason);
}

void EventMediaSink::reportFailure(const QString& message)
{
    {
        std::lock_guard lock(m_lock);
        m_errorMessage = message;
    }
    m_capture->endStream(message);
}

void EventMediaSink::reportEnded(const QString& message)
{
    QString reason;
    {
        std::lock_guard lock(m_lock);
        if (!m_errorMessage)
            m_errorMessage = message;
        reason = *m_errorMessage;
    }
    m_capture->endStream(reason);
}

bool EventMediaSink::hasVideo() const
{
    std::lock_guard lock(m_lock);
    return m_hasVideo;
}

std::optional<QString> EventMediaSink::errorMessage() const
{
    std::lock_guard lock(m_lock);
    return m_errorMessage;
}

} // namespace orlentis
