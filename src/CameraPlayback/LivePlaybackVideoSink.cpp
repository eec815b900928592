#include "CameraPlayback/LivePlaybackVideoSink.h"

namespace orlentis {

LivePlaybackVideoSink::LivePlaybackVideoSink(std::int64_t sessionID,
                                             std::shared_ptr<LivePlaybackRenderTarget> renderTarget,
                                             std::shared_ptr<LivePlaybackFrameActivity> frameActivity,
                                             std::shared_ptr<LiveVideoSnapshotter> snapshotter,
                                             std::shared_ptr<nimbra::MonotonicClock> clock, OnFirstFrame onFirstFrame)
    : m_sessionID(sessionID)
    , m_renderTarget(std::move(renderTarget))
    , m_frameActivity(std::move(frameActivity))
    , m_snapshotter(std::move(snapshotter))
    , m_clock(std::move(clock))
    , m_onFirstFrame(std::move(onFirstFrame))
{
}

void LivePlaybackVideoSink::receiveFormat(const LiveVideoFormat& format)
{
    if (m_snapshotter)
        m_snapshotter->update(format);
    std::lock_guard guard(m_renderTarget->lock());
    m_renderTarget->applyFormat(format, m_sessionID);
}

void LivePlaybackVideoSink::receive(const LiveVideoFrame& frame)
{
    m_frameActivity->setLastVideoFrameAt(m_clock->now());
    {
        std::lock_guard guard(m_renderTarget->lock());
        m_renderTarget->enqueue(frame, m_sessionID);
    }
    if (m_snapshotter)
        m_snapshotter->capture(frame);
    {
        std::lock_guard guard(m_mutex);
        if (m_reportedFirstFrame)
            return;
        m_reportedFirstFrame = true;
    }
    if (m_onFirstFrame)
        m_onFirstFrame(frame);
}

} // namespace orlentis
