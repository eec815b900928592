#pragma once

#include "CameraVideo/AV1SoftwareDecoder.h"
#include "CameraVideo/LatestFrameSlot.h"
#include "CameraVideo/LiveVideoFrameAdmission.h"
#include "CameraVideo/LiveVideoRenderSinkEvent.h"
#include "CameraVideo/VideoFormatDescription.h"
#include "CameraVideo/VideoRenderer.h"
#include "LiveStreaming/LiveVideoFrameSink.h"
#include "NimbraCore/Clock.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/SerialQueue.h"

#include <QRectF>
#include <QSize>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QPainter;

namespace orlentis {

// Shows the video of one live stream. Frames pass a small admission gate on the delivering
// thread; the sink queue turns them into samples for its renderer (libavcodec on the decode
// queue, or dav1d on the same queue for AV1 the GPU cannot take), recovers the renderer after
// failures at the next key frame and reports each change as an event. The GUI thread only
// paints the converted pictures, in order.
//
// Thread rule: every public operation may be called from any thread, including from inside the
// event handler; the sink must not be destroyed on its own queues.
class LiveVideoRenderSink final : public LiveVideoFrameSink {
public:
    using EventHandler = std::function<void(const LiveVideoRenderSinkEvent&)>;

    explicit LiveVideoRenderSink(const QString& labelSuffix,
                                 std::shared_ptr<nimbra::MonotonicClock> clock = nimbra::MonotonicClock::system());
    ~LiveVideoRenderSink() override;
    LiveVideoRenderSink(const LiveVideoRenderSink&) = delete;
    LiveVideoRenderSink& operator=(const LiveVideoRenderSink&) = delete;

    // The picture to paint; its frame-ready callback tells the view to repaint.
    std::shared_ptr<LatestFrameSlot> latestFrame() const { return m_slot; }
    // Paints the next waiting picture (GUI thread); repaint while latestFrame() has more waiting.
    // Returns where the picture went (LatestFrameSlot::paint).
    QRectF paint(QPainter& painter, const QRectF& bounds, LatestFrameSlot::Margins margins = LatestFrameSlot::Margins::fill);
    // The size the view shows the picture at; pictures are converted to fit it.
    void setDisplaySize(QSize size);

    void setEventHandler(EventHandler handler);
    void configure(const LiveVideoFormat& format);
    void enqueue(const LiveVideoFrame& frame);
    void receive(const LiveVideoFrame& frame) override { enqueue(frame); }
    void setDisplayEnabled(bool enabled);
    void setPresentationSuspended(bool suspended);
    // Tears down and returns a summary for the caller's log; a new configure() starts again.
    QString stop(const QString& reason);

    void checkHealth();
    void handleDecodeFailure(const QString& message);
    void handleRequiresFlushToResumeDecoding();
    QString diagnostics(bool attachedToWindow, const QRectF& bounds);

    // Waits until the sink and decode queues have run everything queued so far.
    void waitUntilIdle();

    static constexpr int kMaximumPendingDecodes = 6;
    static constexpr int kStalledNotReadyFrames = 120;
    static constexpr std::chrono::seconds kStallReportInterval{15};

private:
    // Tests hold the decode queue to play a decoder that is slower than the feed.
    friend class LiveVideoRenderSinkProbe;

    struct PendingDecodeCount {
        std::mutex lock;
        int count = 0;
        std::int64_t generation = 0;
    };
    using Clock = nimbra::MonotonicClock;

    template <typename F>
    auto onQueue(F&& work) { return m_queue->syncResult(std::forward<F>(work)); }

    void send(LiveVideoRenderSinkEvent::Kind kind, const QString& message);
    void sendLater(LiveVideoRenderSinkEvent::Kind kind, const QString& message);
    void raiseDecodeGeneration();
    void configureAV1(const LiveVideoFormat& format);
    void enqueueFrameOnQueue(const LiveVideoFrame& frame);
    void submit(VideoRenderer::Sample sample, bool isKeyFrame, std::chrono::nanoseconds presentationTime);
    void startVideoSynchronizerIfNeeded(std::chrono::nanoseconds presentationTime);
    void recoverVideoRenderer(const QString& reason);
    void teardown();
    void scheduleSoftwareDecode(const LiveVideoFrame& frame, std::chrono::nanoseconds presentationTime,
                                const std::shared_ptr<AV1SoftwareDecoder>& decoder);
    void handleDecoded(std::expected<std::vector<AV1SoftwareDecoder::Picture>, AV1SoftwareDecoder::Failure> result,
                       std::int64_t generation, qsizetype bytes, bool isKeyFrame);
    void flushSoftwareDecoder();
    void reopenSoftwareDecoderWithPipelining();
    QString rendererStatusText() const;
    QString readyForDisplayText() const;

    std::unique_ptr<nimbra::SerialQueue> m_queue;
    std::unique_ptr<nimbra::SerialQueue> m_decodeQueue;
    std::shared_ptr<Clock> m_clock;
    nimbra::NimbraLogger m_logger{QStringLiteral("VideoDisplay")};
    std::shared_ptr<LatestFrameSlot> m_slot;
    VideoRenderer m_renderer;
    LiveVideoFrameAdmission m_admission;
    std::shared_ptr<PendingDecodeCount> m_pendingDecodes = std::make_shared<PendingDecodeCount>();

    // Sink queue only.
    double m_videoSynchronizerRate = 0;
    std::shared_ptr<const VideoFormatDescription> m_formatDescription;
    std::optional<LiveVideoFormat> m_format;
    std::shared_ptr<AV1SoftwareDecoder> m_softwareDecoder;
    bool m_softwareDecoderWantsPipelining = false;
    std::int64_t m_decodeGeneration = 0;
    std::optional<AV1SoftwareDecoder::PoolKey> m_decodedFormat;
    QString m_decoderDescription = QStringLiteral("none");
    EventHandler m_eventHandler;
    bool m_didStartVideoSynchronizer = false;
    bool m_didLogMissingFormatDescription = false;
    std::optional<QString> m_lastRendererFailure;
    std::optional<std::chrono::nanoseconds> m_lastPresentationTime;
    std::int64_t m_enqueuedFrameCount = 0;
    std::int64_t m_droppedVideoFrameCount = 0;
    std::int64_t m_videoRendererNotReadyFrameCount = 0;
    std::optional<Clock::TimePoint> m_firstVideoFrameWaitingForRendererAt;
    std::optional<Clock::TimePoint> m_lastVideoStallReportAt;
    bool m_requiresVideoKeyFrame = false;
    bool m_shouldReportVideoRecovery = false;
    bool m_displayEnabled = true;
    bool m_presentationSuspended = false;
};

} // namespace orlentis
