#include "CameraPlayback/LivePlaybackRenderTarget.h"

#include "FFmpegLibraries/FFmpegLibraries.h"

namespace orlentis {

std::shared_ptr<LivePlaybackRenderTarget> LivePlaybackRenderTarget::make()
{
    return std::shared_ptr<LivePlaybackRenderTarget>(new LivePlaybackRenderTarget());
}

nimbra::SerialQueue& LivePlaybackRenderTarget::timerQueue()
{
    static nimbra::SerialQueue queue(QStringLiteral("Orlentis.LivePlaybackRenderTarget"));
    return queue;
}

bool LivePlaybackRenderTarget::attach(std::shared_ptr<LivePlaybackRenderer> renderer)
{
    std::lock_guard guard(m_mutex);
    m_renderer = std::move(renderer);
    if (!m_renderer)
        return false;
    m_renderer->setPresentationSuspended(false);
    if (m_videoPresentationActive && m_latestVideoFormat) {
        m_renderer->configure(*m_latestVideoFormat);
        return true;
    }
    m_renderer->prepareForSessionEnd(QStringLiteral("presentation inactive"));
    return false;
}

void LivePlaybackRenderTarget::detach(const std::shared_ptr<LivePlaybackRenderer>& renderer)
{
    if (renderer && renderer != m_renderer)
        return;
    cancelHiddenTeardown();
    m_decodingWhileHidden = false;
    auto detached = std::move(m_renderer);
    m_renderer.reset();
    if (detached)
        detached->prepareForSessionEnd(QStringLiteral("render target detached"));
}

void LivePlaybackRenderTarget::reset(const QString& reason)
{
    cancelHiddenTeardown();
    m_decodingWhileHidden = false;
    m_sessionID.reset();
    m_latestVideoFormat.reset();
    if (m_renderer)
        m_renderer->prepareForSessionEnd(reason);
}

void LivePlaybackRenderTarget::beginSession(std::int64_t sessionID)
{
    // Its frames will want a decoder once the camera has answered: FFmpeg opens meanwhile.
    FFmpegLibraries::preloadInBackground();
    m_sessionID = sessionID;
    m_latestVideoFormat.reset();
}

bool LivePlaybackRenderTarget::setVideoPresentationActive(bool active, std::optional<std::chrono::nanoseconds> grace,
                                                          const QString& reason)
{
    m_videoPresentationActive = active;
    if (active) {
        cancelHiddenTeardown();
        if (m_decodingWhileHidden) {
            m_decodingWhileHidden = false;
            if (m_renderer)
                m_renderer->setPresentationSuspended(false);
            return false;
        }
        if (m_latestVideoFormat && m_renderer) {
            m_renderer->configure(*m_latestVideoFormat);
            return true;
        }
        return false;
    }
    if (grace && m_renderer && m_latestVideoFormat) {
        m_decodingWhileHidden = true;
        m_renderer->setPresentationSuspended(true);
        scheduleHiddenTeardown(*grace, reason);
        return false;
    }
    cancelHiddenTeardown();
    m_decodingWhileHidden = false;
    if (m_renderer)
        m_renderer->prepareForSessionEnd(reason);
    return false;
}

void LivePlaybackRenderTarget::deactivate(const QString& reason)
{
    m_videoPresentationActive = false;
    cancelHiddenTeardown();
    m_decodingWhileHidden = false;
    if (m_renderer)
        m_renderer->prepareForSessionEnd(reason);
}

void LivePlaybackRenderTarget::applyFormat(const LiveVideoFormat& format, std::int64_t sessionID)
{
    if (m_sessionID != sessionID)
        return;
    m_latestVideoFormat = format;
    if ((m_videoPresentationActive || m_decodingWhileHidden) && m_renderer)
        m_renderer->configure(format);
}

void LivePlaybackRenderTarget::enqueue(const LiveVideoFrame& frame, std::int64_t sessionID)
{
    if (m_sessionID != sessionID || !(m_videoPresentationActive || m_decodingWhileHidden) || !m_renderer)
        return;
    m_renderer->enqueue(frame);
}

void LivePlaybackRenderTarget::cancelHiddenTeardown()
{
    if (m_hiddenTeardown)
        m_hiddenTeardown->cancel();
    m_hiddenTeardown.reset();
}

void LivePlaybackRenderTarget::scheduleHiddenTeardown(std::chrono::nanoseconds grace, const QString& reason)
{
    cancelHiddenTeardown();
    std::weak_ptr<LivePlaybackRenderTarget> weak = weak_from_this();
    m_hiddenTeardown = timerQueue().asyncAfter(grace, [weak, reason] {
        auto target = weak.lock();
        if (!target)
            return;
        std::lock_guard guard(target->m_mutex);
        if (!target->m_decodingWhileHidden || target->m_videoPresentationActive)
            return;
        target->m_decodingWhileHidden = false;
        target->m_hiddenTeardown.reset();
        if (target->m_renderer)
            target->m_renderer->prepareForSessionEnd(reason + QStringLiteral("; hidden longer than the decode grace period"));
    });
}

} // namespace orlentis
