#pragma once

#include "CameraPlayback/LivePlaybackRenderer.h"
#include "CameraPlayback/LiveVideoDisplayEvent.h"
#include "CameraVideo/LiveVideoRenderSink.h"
#include "NimbraCore/NimbraLogger.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace orlentis {

// The media back end of one display view: its video render sink, the sink's events turned into
// display events, and one summary line when a session ends. Camera audio does not pass through
// here: the playback audio output plays it.
class LiveMediaRenderPipeline final : public LivePlaybackRenderer {
public:
    // Called on whatever thread the sink reports from; the receiver moves work to its own thread.
    using EventHandler = std::function<void(const LiveVideoDisplayEvent&)>;

    static std::shared_ptr<LiveMediaRenderPipeline> make(const QString& labelSuffix);
    ~LiveMediaRenderPipeline() override;

    LiveVideoRenderSink& videoSink() { return *m_videoSink; }
    void setEventHandler(EventHandler handler);

    void configure(const LiveVideoFormat& format) override { m_videoSink->configure(format); }
    void enqueue(const LiveVideoFrame& frame) override { m_videoSink->enqueue(frame); }
    void setPresentationSuspended(bool suspended) override { m_videoSink->setPresentationSuspended(suspended); }
    void prepareForSessionEnd(const QString& reason) override;

    void setVideoDisplayEnabled(bool enabled) { m_videoSink->setDisplayEnabled(enabled); }
    void checkDisplayHealth() { m_videoSink->checkHealth(); }
    void handleVideoDecodeFailure(const QString& message) { m_videoSink->handleDecodeFailure(message); }
    void handleRequiresFlushToResumeDecoding() { m_videoSink->handleRequiresFlushToResumeDecoding(); }
    QString diagnostics(bool attachedToWindow, const QRectF& bounds);

private:
    explicit LiveMediaRenderPipeline(const QString& labelSuffix);

    nimbra::NimbraLogger m_logger{QStringLiteral("VideoDisplay")};
    std::unique_ptr<LiveVideoRenderSink> m_videoSink;
    // Shared with the sink's handler, which must not hold the pipeline: its last release would
    // then destroy the sink on the sink's own queue.
    struct HandlerSlot {
        std::mutex mutex;
        EventHandler handler;
    };
    std::shared_ptr<HandlerSlot> m_handlerSlot = std::make_shared<HandlerSlot>();
};

} // namespace orlentis
