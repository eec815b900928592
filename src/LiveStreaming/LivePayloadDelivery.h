#pragma once

#include "LiveStreaming/LiveEventStream.h"
#include "LiveStreaming/LiveMediaCaptureSink.h"
#include "LiveStreaming/LiveVideoFrameSink.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace orlentis {

// The delivery rule every live source follows: a payload goes first to the capture sink, then a
// video frame goes to the video sink when one is attached and otherwise, like every other payload,
// into the event stream. `deliver*` run on the source's media thread; the sink setters and
// `cancel` may be called from any thread.
class LivePayloadDelivery {
public:
    explicit LivePayloadDelivery(std::shared_ptr<LiveEventStream> stream);

    const std::shared_ptr<LiveEventStream>& stream() const { return m_stream; }

    void setCaptureSink(std::shared_ptr<LiveMediaCaptureSink> sink);
    void setVideoSink(std::shared_ptr<LiveVideoFrameSink> sink);

    // The stream's outcome for the payload; nothing when the video sink took it instead.
    std::optional<LiveEventStream::YieldOutcome> deliver(LiveStreamEvent::Payload payload);
    // Emits `videoFormat` first when `format` differs from the last format emitted (or none was).
    void deliverVideoFrame(LiveVideoFrame frame, const LiveVideoFormat& format);
    // Tells the attached capture sink, if any, that continuity is broken.
    void interruptCapture(const QString& reason);

    // Drops every later payload and ends the stream. Returns false when already cancelled.
    bool cancel();
    bool isCancelled() const { return m_cancelled.load(std::memory_order_acquire); }

private:
    struct Sinks {
        std::shared_ptr<LiveMediaCaptureSink> capture;
        std::shared_ptr<LiveVideoFrameSink> video;
    };
    Sinks currentSinks() const;

    std::shared_ptr<LiveEventStream> m_stream;
    mutable std::mutex m_sinkMutex;
    Sinks m_sinks;
    std::atomic<bool> m_cancelled{false};
    std::optional<LiveVideoFormat> m_lastVideoFormat; // media thread only
};

} // namespace orlentis
