#include "LiveStreaming/LivePayloadDelivery.h"

namespace orlentis {

LivePayloadDelivery::LivePayloadDelivery(std::shared_ptr<LiveEventStream> stream) : m_stream(std::move(stream)) {}

// The replaced sink is released after the lock, in case its destructor calls back into the source.
void LivePayloadDelivery::setCaptureSink(std::shared_ptr<LiveMediaCaptureSink> sink)
{
    {
        std::lock_guard lock(m_sinkMutex);
        m_sinks.capture.swap(sink);
    }
}

void LivePayloadDelivery::setVideoSink(std::shared_ptr<LiveVideoFrameSink> sink)
{
    {
        std::lock_guard lock(m_sinkMutex);
        m_sinks.video.swap(sink);
    }
}

LivePayloadDelivery::Sinks LivePayloadDelivery::currentSinks() const
{
    std::lock_guard lock(m_sinkMutex);
    return m_sinks;
}

std::optional<LiveEventStream::YieldOutcome> LivePayloadDelivery::deliver(LiveStreamEvent::Payload payload)
{
    // Both sinks are read together and called with the lock released.
    const Sinks sinks = currentSinks();
    if (isCancelled())
        return LiveEventStream::YieldOutcome{LiveEventStream::YieldOutcome::Kind::terminated, std::nullopt};
    if (sinks.capture)
        sinks.capture->receive(payload);
    if (sinks.video) {
        if (const auto* frame = std::get_if<LiveVideoFrame>(&payload)) {
            sinks.video->receive(*frame);
            return std::nullopt;
        }
        if (const auto* format = std::get_if<LiveVideoFormat>(&payload))
            sinks.video->receiveFormat(*format);
    }
    return m_stream->yield(LiveStreamEvent{std::move(payload)});
}

void LivePayloadDelivery::deliverVideoFrame(LiveVideoFrame frame, const LiveVideoFormat& format)
{
    if (!m_lastVideoFormat || *m_lastVideoFormat != format) {
        m_lastVideoFormat = format;
        deliver(format);
    }
    deliver(std::move(frame));
}

void LivePayloadDelivery::interruptCapture(const QString& reason)
{
    if (const auto capture = currentSinks().capture)
        capture->interrupted(reason);
}

bool LivePayloadDelivery::cancel()
{
    if (m_cancelled.exchange(true, std::memory_order_acq_rel))
        return false;
    m_stream->finish();
    return true;
}

} // namespace orlentis
