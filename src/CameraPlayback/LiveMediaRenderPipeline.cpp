#include "CameraPlayback/LiveMediaRenderPipeline.h"

namespace orlentis {

namespace {

const QString kEmptyAudioSummary =
    QStringLiteral("enqueuedAudioFrames=0 audioFormatPresent=false audioSinkPresent=false audioSink={none}");

} // namespace

std::shared_ptr<LiveMediaRenderPipeline> LiveMediaRenderPipeline::make(const QString& labelSuffix)
{
    auto pipeline = std::shared_ptr<LiveMediaRenderPipeline>(new LiveMediaRenderPipeline(labelSuffix));
    pipeline->m_videoSink->setEventHandler([slot = pipeline->m_handlerSlot](const LiveVideoRenderSinkEvent& event) {
        EventHandler handler;
        {
            std::lock_guard guard(slot->mutex);
            handler = slot->handler;
        }
        if (handler)
            handler(LiveVideoDisplayEvent::from(event));
    });
    return pipeline;
}

LiveMediaRenderPipeline::LiveMediaRenderPipeline(const QString& labelSuffix)
    : m_videoSink(std::make_unique<LiveVideoRenderSink>(labelSuffix))
{
}

LiveMediaRenderPipeline::~LiveMediaRenderPipeline()
{
    m_videoSink->setEventHandler({});
    m_logger.info(QStringLiteral("Live media render pipeline deinit"));
}

void LiveMediaRenderPipeline::setEventHandler(EventHandler handler)
{
    std::lock_guard guard(m_handlerSlot->mutex);
    m_handlerSlot->handler = std::move(handler);
}

void LiveMediaRenderPipeline::prepareForSessionEnd(const QString& reason)
{
    const QString videoSummary = m_videoSink->stop(reason);
    m_logger.info(QStringLiteral("Video display teardown reason=") + reason + QLatin1Char(' ') + videoSummary
                  + QLatin1Char(' ') + kEmptyAudioSummary);
}

QString LiveMediaRenderPipeline::diagnostics(bool attachedToWindow, const QRectF& bounds)
{
    return m_videoSink->diagnostics(attachedToWindow, bounds) + QStringLiteral(" audioSinkPresent=false audioSink={none}");
}

} // namespace orlentis
