#include "CameraVideo/LiveVideoRenderSink.h"

#include "CameraVideo/AV1DecoderSupport.h"

#include <QStringList>

#include <cmath>

namespace orlentis {

namespace {

using Kind = LiveVideoRenderSinkEvent::Kind;

QString trueFalse(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString codecName(LiveVideoCodec codec)
{
    switch (codec) {
    case LiveVideoCodec::h264: return QStringLiteral("h264");
    case LiveVideoCodec::h265: return QStringLiteral("h265");
    case LiveVideoCodec::av1: return QStringLiteral("av1");
    }
    return {};
}

QString byteCounts(const std::vector<QByteArray>& sets)
{
    QStringList counts;
    for (const QByteArray& set : sets)
        counts.append(QString::number(set.size()));
    return u'[' + counts.join(QStringLiteral(", ")) + u']';
}

QString dimensionsText(const std::optional<LiveVideoDimensions>& dimensions)
{
    if (!dimensions)
        return QStringLiteral("none");
    return QString::number(dimensions->width) + u'x' + QString::number(dimensions->height);
}

const QString kRendererResetMessage = QStringLiteral("The video renderer was reset and is waiting for the next key frame.");
const QString kRequiresFlushMessage = QStringLiteral("Video renderer requires a flush before decoding can continue.");

} // namespace

LiveVideoRenderSink::LiveVideoRenderSink(const QString& labelSuffix, std::shared_ptr<nimbra::MonotonicClock> clock)
    : m_queue(std::make_unique<nimbra::SerialQueue>(QStringLiteral("Orlentis.LiveVideoRenderSink.") + labelSuffix)),
      m_decodeQueue(std::make_unique<nimbra::SerialQueue>(QStringLiteral("Orlentis.LiveVideoRenderSink.Decode.") + labelSuffix)),
      m_clock(std::move(clock)),
      m_slot(std::make_shared<LatestFrameSlot>()),
      m_renderer(*m_decodeQueue, QStringLiteral("Orlentis.LiveVideoRenderSink.Picture.") + labelSuffix, m_slot)
{
    // The renderer's notifications arrive on the decode queue; handling hops to the sink queue.
    m_renderer.setNotifications({[this](const QString& message) { handleDecodeFailure(message); },
                                 [this] { handleRequiresFlushToResumeDecoding(); }});
}

LiveVideoRenderSink::~LiveVideoRenderSink()
{
    m_queue->sync([this] {
        teardown();
        // Late events would reach an owner that is letting go of the sink.
        m_eventHandler = nullptr;
    });
    // Drain both queues while every member they touch still exists; work of the old generation
    // finds nothing to do.
    m_decodeQueue.reset();
    m_queue.reset();
}

QRectF LiveVideoRenderSink::paint(QPainter& painter, const QRectF& bounds, LatestFrameSlot::Margins margins)
{
    return m_slot->paint(painter, bounds, margins);
}

void LiveVideoRenderSink::setDisplaySize(QSize size)
{
    m_renderer.setDisplaySize(size);
}

void LiveVideoRenderSink::waitUntilIdle()
{
    // Results travel decode queue → sink queue → renderer queues; three rounds cover them.
    for (int round = 0; round < 3; ++round) {
        m_queue->sync([] {});
        m_decodeQueue->sync([] {});
        m_renderer.waitUntilPicturesShown();
    }
    m_queue->sync([] {});
}

void LiveVideoRenderSink::setEventHandler(EventHandler handler)
{
    onQueue([&] { m_eventHandler = std::move(handler); });
}

void LiveVideoRenderSink::send(Kind kind, const QString& message)
{
    if (m_eventHandler)
        m_eventHandler(LiveVideoRenderSinkEvent{kind, message});
}

void LiveVideoRenderSink::sendLater(Kind kind, const QString& message)
{
    m_queue->async([this, kind, message] { send(kind, message); });
}

void LiveVideoRenderSink::raiseDecodeGeneration()
{
    ++m_decodeGeneration;
    std::lock_guard lock(m_pendingDecodes->lock);
    m_pendingDecodes->generation = m_decodeGeneration;
}

QString LiveVideoRenderSink::rendererStatusText() const
{
    return VideoRenderer::statusText(m_renderer.status());
}

QString LiveVideoRenderSink::readyForDisplayText() const
{
    return trueFalse(m_renderer.isReadyForDisplay());
}

void LiveVideoRenderSink::configure(const LiveVideoFormat& format)
{
    onQueue([&] {
        if (m_format && *m_format == format)
            return;
        m_format = format;
        m_formatDescription.reset();
        m_didLogMissingFormatDescription = false;
        m_logger.info(QStringLiteral("Updating video display format codec=") + codecName(format.codec)
                      + QStringLiteral(" parameterSets=") + byteCounts(format.parameterSets)
                      + QStringLiteral(" dimensions=") + dimensionsText(format.dimensions));
        m_softwareDecoder.reset();
        m_softwareDecoderWantsPipelining = false;
        raiseDecodeGeneration();
        m_decodedFormat.reset();
        m_decoderDescription = QStringLiteral("libavcodec");

        const auto& sets = format.parameterSets;
        switch (format.codec) {
        case LiveVideoCodec::h264:
            if (sets.size() >= 2 && !sets[0].isEmpty() && !sets[1].isEmpty()) {
                if (auto description = VideoFormatDescription::fromParameterSets(format)) {
                    m_formatDescription = std::make_shared<const VideoFormatDescription>(*description);
                    m_logger.debug(QStringLiteral("Created H264 format description spsBytes=%1 ppsBytes=%2")
                                       .arg(sets[0].size())
                                       .arg(sets[1].size()));
                } else {
                    m_logger.error(QStringLiteral("H264 format description could not be created spsBytes=%1 ppsBytes=%2")
                                       .arg(sets[0].size())
                                       .arg(sets[1].size()));
                }
            }
            break;
        case LiveVideoCodec::h265:
            if (sets.size() >= 3 && !sets[0].isEmpty() && !sets[1].isEmpty() && !sets[2].isEmpty()) {
                if (auto description = VideoFormatDescription::fromParameterSets(format)) {
                    m_formatDescription = std::make_shared<const VideoFormatDescription>(*description);
                    m_logger.debug(QStringLiteral("Created H265 format description vpsBytes=%1 spsBytes=%2 ppsBytes=%3")
                                       .arg(sets[0].size())
                                       .arg(sets[1].size())
                                       .arg(sets[2].size()));
                } else {
                    m_logger.error(
                        QStringLiteral("H265 format description could not be created vpsBytes=%1 spsBytes=%2 ppsBytes=%3")
                            .arg(sets[0].size())
                            .arg(sets[1].size())
                            .arg(sets[2].size()));
                }
            }
            break;
        case LiveVideoCodec::av1:
            configureAV1(format);
            break;
        }
        m_renderer.flush();
        if (m_formatDescription && !m_softwareDecoder)
            m_renderer.prepare(m_formatDescription);
        m_requiresVideoKeyFrame = true;
        m_admission.closeGap();
    });
}

void LiveVideoRenderSink::configureAV1(const LiveVideoFormat& format)
{
    const auto description = AV1DecoderSupport::formatDescription(format);
    if (!description) {
        m_formatDescription.reset();
        m_logger.error(QStringLiteral("AV1 format description could not be created parameterSets=")
                       + byteCounts(format.parameterSets));
        return;
    }
    if (AV1DecoderSupport::hardwareCanDecode(*description)) {
        m_formatDescription = std::make_shared<const VideoFormatDescription>(*description);
        const bool hardware = AV1DecoderSupport::hardwareDecodingAvailable();
        m_decoderDescription = hardware ? QStringLiteral("vaapi-hardware") : QStringLiteral("vaapi");
        m_logger.info(QStringLiteral("AV1 decoding with VAAPI hardware=") + trueFalse(hardware));
        return;
    }
    auto lease = DecoderThreadBudget::acquire(DecoderThreadBudget::shared(), AV1SoftwareDecoder::defaultThreadCount());
    const int threads = lease.threads();
    auto decoder = AV1SoftwareDecoder::open(threads, 1, std::move(lease));
    if (!decoder) {
        m_formatDescription.reset();
        m_logger.error(QStringLiteral("AV1 software decoder could not start: ") + decoder.error().errorInfo().safeLogDescription());
        send(Kind::decodeFailed, QStringLiteral("The AV1 decoder could not start: ") + decoder.error().localizedDescription());
        return;
    }
    m_softwareDecoder = std::shared_ptr<AV1SoftwareDecoder>(std::move(*decoder));
    m_formatDescription = std::make_shared<const VideoFormatDescription>(*description);
    m_decoderDescription = QStringLiteral("dav1d-") + AV1SoftwareDecoder::version();
    m_logger.info(QStringLiteral("AV1 decoding in software dav1d=") + AV1SoftwareDecoder::version()
                  + QStringLiteral(" threads=") + QString::number(m_softwareDecoder->threads())
                  + QStringLiteral(" frameDelay=") + QString::number(m_softwareDecoder->frameDelay())
                  + QStringLiteral(" dimensions=") + dimensionsText(format.dimensions));
}

void LiveVideoRenderSink::enqueue(const LiveVideoFrame& frame)
{
    m_slot->noteFrameReceived(frame.isKeyFrame);
    const auto result = m_admission.admit(frame.isKeyFrame);
    switch (result.decision) {
    case LiveVideoFrameAdmission::Decision::admitted:
        if (result.resumedAfterDropping) {
            m_logger.info(QStringLiteral("Video frames resumed at a key frame after dropping %1 frame(s) codec=")
                              .arg(*result.resumedAfterDropping)
                          + codecName(frame.codec));
        }
        m_queue->async([this, frame] {
            m_admission.frameStarted();
            enqueueFrameOnQueue(frame);
        });
        break;
    case LiveVideoFrameAdmission::Decision::droppedBehind:
        if (result.startsGap) {
            m_logger.warning(QStringLiteral("Video render sink is behind; dropping frames until the next key frame "
                                            "pendingFrames=%1 droppedBehindTotal=%2 codec=")
                                 .arg(result.pendingFrames)
                                 .arg(m_admission.counters().droppedBehindTotal)
                             + codecName(frame.codec) + QStringLiteral(" bytes=") + QString::number(frame.accessUnit.size()));
            sendLater(Kind::waitingForKeyFrame,
                      QStringLiteral("The device is behind on video; frames are being skipped until the next key frame."));
        }
        break;
    case LiveVideoFrameAdmission::Decision::droppedAwaitingKeyFrame:
        break;
    }
}

void LiveVideoRenderSink::enqueueFrameOnQueue(const LiveVideoFrame& frame)
{
    if (!m_formatDescription) {
        if (!m_didLogMissingFormatDescription) {
            m_didLogMissingFormatDescription = true;
            m_logger.warning(QStringLiteral("Dropping video frame because no format description is available codec=")
                             + codecName(frame.codec) + QStringLiteral(" bytes=") + QString::number(frame.accessUnit.size())
                             + QStringLiteral(" keyFrame=") + trueFalse(frame.isKeyFrame));
        }
        return;
    }
    if (frame.accessUnit.isEmpty())
        return;
    if (m_requiresVideoKeyFrame && !frame.isKeyFrame) {
        ++m_droppedVideoFrameCount;
        if (m_droppedVideoFrameCount == 1 || m_droppedVideoFrameCount % 120 == 0) {
            m_logger.debug(QStringLiteral("Waiting for key frame after video renderer flush; droppedFrames=%1 codec=")
                               .arg(m_droppedVideoFrameCount)
                           + codecName(frame.codec) + QStringLiteral(" bytes=") + QString::number(frame.accessUnit.size()));
        }
        return;
    }
    if (frame.isKeyFrame) {
        m_requiresVideoKeyFrame = false;
        m_droppedVideoFrameCount = 0;
        if (m_softwareDecoderWantsPipelining)
            reopenSoftwareDecoderWithPipelining();
    }

    // Stamps are strictly increasing arrival times: every picture is due as soon as it is decoded.
    auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(m_clock->now().time_since_epoch());
    if (m_lastPresentationTime && now <= *m_lastPresentationTime)
        now = *m_lastPresentationTime + std::chrono::nanoseconds(1);
    m_lastPresentationTime = now;

    if (m_softwareDecoder) {
        scheduleSoftwareDecode(frame, now, m_softwareDecoder);
        return;
    }
    VideoRenderer::Sample sample;
    sample.formatDescription = m_formatDescription;
    sample.accessUnit = frame.accessUnit;
    sample.isKeyFrame = frame.isKeyFrame;
    sample.doNotDisplay = !m_displayEnabled || m_presentationSuspended;
    submit(std::move(sample), frame.isKeyFrame, now);
}

void LiveVideoRenderSink::submit(VideoRenderer::Sample sample, bool isKeyFrame, std::chrono::nanoseconds presentationTime)
{
    if (m_renderer.status() == VideoRenderer::Status::failed) {
        const QString message = m_renderer.error().value_or(QStringLiteral("unknown"));
        if (m_lastRendererFailure != message) {
            m_lastRendererFailure = message;
            m_logger.error(QStringLiteral("Video renderer failed: ") + message);
        }
        send(Kind::rendererFailed, QStringLiteral("Video renderer failed: ") + message);
        recoverVideoRenderer(QStringLiteral("renderer failed: ") + message);
        if (!isKeyFrame)
            return;
        m_requiresVideoKeyFrame = false;
    }
    if (m_renderer.requiresFlushToResumeDecoding()) {
        m_logger.warning(QStringLiteral("Video renderer requires flush to resume decoding keyFrame=") + trueFalse(isKeyFrame));
        send(Kind::requiresFlush, kRequiresFlushMessage);
        recoverVideoRenderer(QStringLiteral("requires flush to resume decoding"));
        if (!isKeyFrame)
            return;
        m_requiresVideoKeyFrame = false;
    }
    if (m_renderer.isReadyForMoreMediaData()) {
        startVideoSynchronizerIfNeeded(presentationTime);
        m_renderer.enqueue(std::move(sample));
        ++m_enqueuedFrameCount;
        m_videoRendererNotReadyFrameCount = 0;
        m_firstVideoFrameWaitingForRendererAt.reset();
        if (m_shouldReportVideoRecovery) {
            m_shouldReportVideoRecovery = false;
            send(Kind::recovered, QStringLiteral("Video rendering recovered."));
        }
        return;
    }
    ++m_videoRendererNotReadyFrameCount;
    ++m_droppedVideoFrameCount;
    const bool wasWaiting = m_requiresVideoKeyFrame;
    m_requiresVideoKeyFrame = true;
    if (!m_firstVideoFrameWaitingForRendererAt)
        m_firstVideoFrameWaitingForRendererAt = m_clock->now();
    if (!wasWaiting) {
        m_logger.warning(QStringLiteral("Video renderer is not ready for more frames; skipping to the next key frame status=")
                         + rendererStatusText() + QStringLiteral(" notReadyFrames=")
                         + QString::number(m_videoRendererNotReadyFrameCount) + QStringLiteral(" readyForDisplay=")
                         + readyForDisplayText());
        send(Kind::waitingForKeyFrame,
             QStringLiteral("The video renderer is behind; frames are being skipped until the next key frame."));
    }
    if (m_videoRendererNotReadyFrameCount == kStalledNotReadyFrames) {
        m_logger.warning(QStringLiteral("Video renderer has not accepted %1 consecutive frames status=")
                             .arg(m_videoRendererNotReadyFrameCount)
                         + rendererStatusText() + QStringLiteral(" readyForDisplay=") + readyForDisplayText());
        send(Kind::stalled, QStringLiteral("Video renderer stopped accepting frames."));
        recoverVideoRenderer(QStringLiteral("renderer not ready"));
    }
}

void LiveVideoRenderSink::startVideoSynchronizerIfNeeded(std::chrono::nanoseconds presentationTime)
{
    if (m_didStartVideoSynchronizer)
        return;
    m_didStartVideoSynchronizer = true;
    m_videoSynchronizerRate = 1.0;
    m_logger.debug(QStringLiteral("Started video render synchronizer at host time=")
                   + QString::number(std::chrono::duration<double>(presentationTime).count(), 'f', 6));
}

void LiveVideoRenderSink::recoverVideoRenderer(const QString& reason)
{
    m_logger.info(QStringLiteral("Recovering video renderer reason=") + reason
                  + QStringLiteral(" enqueuedFrames=%1 droppedFrames=%2 notReadyFrames=%3 status=")
                        .arg(m_enqueuedFrameCount)
                        .arg(m_droppedVideoFrameCount)
                        .arg(m_videoRendererNotReadyFrameCount)
                  + rendererStatusText() + QStringLiteral(" readyForDisplay=") + readyForDisplayText());
    m_videoSynchronizerRate = 0;
    m_renderer.flush();
    flushSoftwareDecoder();
    m_didStartVideoSynchronizer = false;
    m_requiresVideoKeyFrame = true;
    m_shouldReportVideoRecovery = true;
    m_videoRendererNotReadyFrameCount = 0;
    m_firstVideoFrameWaitingForRendererAt.reset();
    m_lastRendererFailure.reset();
    send(Kind::waitingForKeyFrame, kRendererResetMessage);
}

void LiveVideoRenderSink::setDisplayEnabled(bool enabled)
{
    onQueue([&] { m_displayEnabled = enabled; });
}

void LiveVideoRenderSink::setPresentationSuspended(bool suspended)
{
    onQueue([&] { m_presentationSuspended = suspended; });
}

QString LiveVideoRenderSink::stop(const QString&)
{
    return onQueue([&] {
        const auto counters = m_admission.counters();
        const QString summary = QStringLiteral("enqueuedFrames=%1 formatPresent=").arg(m_enqueuedFrameCount)
            + trueFalse(m_format.has_value()) + QStringLiteral(" formatDescriptionPresent=") + trueFalse(m_formatDescription != nullptr)
            + QStringLiteral(" rendererStatus=") + rendererStatusText()
            + QStringLiteral(" droppedBehind=%1 droppedAwaitingKeyFrame=%2")
                  .arg(counters.droppedBehindTotal)
                  .arg(counters.droppedAwaitingKeyFrameTotal);
        teardown();
        return summary;
    });
}

void LiveVideoRenderSink::teardown()
{
    m_videoSynchronizerRate = 0;
    m_renderer.close();
    m_formatDescription.reset();
    m_format.reset();
    m_softwareDecoder.reset();
    m_softwareDecoderWantsPipelining = false;
    raiseDecodeGeneration();
    m_decodedFormat.reset();
    m_decoderDescription = QStringLiteral("none");
    m_didStartVideoSynchronizer = false;
    m_didLogMissingFormatDescription = false;
    m_lastRendererFailure.reset();
    m_lastPresentationTime.reset();
    m_enqueuedFrameCount = 0;
    m_droppedVideoFrameCount = 0;
    m_videoRendererNotReadyFrameCount = 0;
    m_firstVideoFrameWaitingForRendererAt.reset();
    m_lastVideoStallReportAt.reset();
    m_requiresVideoKeyFrame = false;
    m_shouldReportVideoRecovery = false;
    m_admission.closeGap();
}

// MARK: Health

void LiveVideoRenderSink::checkHealth()
{
    m_queue->async([this] {
        if (!m_formatDescription)
            return;
        if (m_renderer.status() == VideoRenderer::Status::failed) {
            const QString message = m_renderer.error().value_or(QStringLiteral("unknown"));
            m_logger.error(QStringLiteral("Video renderer health check found failed status: ") + message);
            send(Kind::rendererFailed, QStringLiteral("Video renderer failed: ") + message);
            recoverVideoRenderer(QStringLiteral("health check renderer failed"));
            return;
        }
        if (m_renderer.requiresFlushToResumeDecoding()) {
            m_logger.warning(QStringLiteral("Video renderer health check found requiresFlushToResumeDecoding"));
            send(Kind::requiresFlush, kRequiresFlushMessage);
            recoverVideoRenderer(QStringLiteral("health check requires flush"));
            return;
        }
        const auto now = m_clock->now();
        if (!m_firstVideoFrameWaitingForRendererAt || now - *m_firstVideoFrameWaitingForRendererAt < kStallReportInterval)
            return;
        if (m_lastVideoStallReportAt && now - *m_lastVideoStallReportAt < kStallReportInterval)
            return;
        m_lastVideoStallReportAt = now;
        const auto waiting = std::chrono::duration_cast<std::chrono::milliseconds>(now - *m_firstVideoFrameWaitingForRendererAt);
        m_logger.warning(QStringLiteral("Video renderer appears stalled waitingMs=%1 notReadyFrames=%2 status=")
                             .arg(waiting.count())
                             .arg(m_videoRendererNotReadyFrameCount)
                         + rendererStatusText() + QStringLiteral(" readyForDisplay=") + readyForDisplayText());
        send(Kind::stalled, QStringLiteral("Video frames are arriving, but the display renderer is not accepting them."));
        recoverVideoRenderer(QStringLiteral("health check renderer stalled"));
    });
}

void LiveVideoRenderSink::handleDecodeFailure(const QString& message)
{
    m_queue->async([this, message] {
        if (!m_formatDescription)
            return;
        if (m_requiresVideoKeyFrame) {
            m_logger.debug(QStringLiteral("Ignoring duplicate video decode notification while waiting for the next key frame: ")
                           + message);
            return;
        }
        m_logger.error(QStringLiteral("Video renderer decode notification: ") + message);
        send(Kind::decodeFailed, QStringLiteral("Video decoder failed: ") + message);
        recoverVideoRenderer(QStringLiteral("decode notification"));
    });
}

void LiveVideoRenderSink::handleRequiresFlushToResumeDecoding()
{
    m_queue->async([this] {
        if (!m_formatDescription || !m_renderer.requiresFlushToResumeDecoding())
            return;
        m_logger.warning(QStringLiteral("Video renderer requires flush to resume decoding notification"));
        send(Kind::requiresFlush, kRequiresFlushMessage);
        recoverVideoRenderer(QStringLiteral("requires flush notification"));
    });
}

QString LiveVideoRenderSink::diagnostics(bool attachedToWindow, const QRectF& bounds)
{
    return onQueue([&] {
        // Bounds outside the integer range (or not finite) are written as 0.
        const auto whole = [](double value) {
            return std::isfinite(value) && std::abs(value) < 2147483647.0 ? qint64(value) : qint64(0);
        };
        int pendingDecodes = 0;
        {
            std::lock_guard lock(m_pendingDecodes->lock);
            pendingDecodes = m_pendingDecodes->count;
        }
        const auto counters = m_admission.counters();
        return QStringLiteral("readyForDisplay=") + readyForDisplayText() + QStringLiteral(" displayEnabled=")
            + trueFalse(m_displayEnabled) + QStringLiteral(" presentationSuspended=") + trueFalse(m_presentationSuspended)
            + QStringLiteral(" attachedToWindow=") + trueFalse(attachedToWindow) + QStringLiteral(" bounds=%1x%2")
                  .arg(whole(bounds.width()))
                  .arg(whole(bounds.height()))
            + QStringLiteral(" rendererStatus=") + rendererStatusText() + QStringLiteral(" videoSynchronizerRate=")
            + QString::number(m_videoSynchronizerRate, 'f', 1) + QStringLiteral(" decoder=") + m_decoderDescription
            + QStringLiteral(" pendingDecodes=%1 pendingFrames=%2 enqueuedFrames=%3 droppedFrames=%4 droppedBehind=%5 "
                             "droppedAwaitingKeyFrame=%6")
                  .arg(pendingDecodes)
                  .arg(counters.pending)
                  .arg(m_enqueuedFrameCount)
                  .arg(m_droppedVideoFrameCount)
                  .arg(counters.droppedBehindTotal)
                  .arg(counters.droppedAwaitingKeyFrameTotal);
    });
}

// MARK: Software AV1

void LiveVideoRenderSink::scheduleSoftwareDecode(const LiveVideoFrame& frame, std::chrono::nanoseconds presentationTime,
                                                 const std::shared_ptr<AV1SoftwareDecoder>& decoder)
{
    int inFlight = 0;
    {
        std::lock_guard lock(m_pendingDecodes->lock);
        inFlight = m_pendingDecodes->count;
    }
    if (inFlight < kMaximumPendingDecodes) {
        const std::int64_t generation = m_decodeGeneration;
        {
            std::lock_guard lock(m_pendingDecodes->lock);
            ++m_pendingDecodes->count;
        }
        m_decodeQueue->async([this, pending = m_pendingDecodes, generation, decoder, bytes = frame.accessUnit,
                              presentationTime, isKeyFrame = frame.isKeyFrame] {
            {
                std::lock_guard lock(pending->lock);
                if (pending->generation != generation) {
                    --pending->count;
                    return;
                }
            }
            auto result = decoder->decode(bytes, presentationTime);
            {
                std::lock_guard lock(pending->lock);
                --pending->count;
            }
            m_queue->async([this, result = std::move(result), generation, size = bytes.size(), isKeyFrame]() mutable {
                handleDecoded(std::move(result), generation, size, isKeyFrame);
            });
        });
        return;
    }
    if (!m_requiresVideoKeyFrame) {
        m_logger.warning(QStringLiteral("AV1 software decoder is behind; dropping frames until the next key frame "
                                        "pendingDecodes=%1 frameDelay=%2 bytes=%3")
                             .arg(inFlight)
                             .arg(decoder->frameDelay())
                             .arg(frame.accessUnit.size()));
        if (decoder->frameDelay() <= 1 && decoder->threads() >= 2)
            m_softwareDecoderWantsPipelining = true;
        sendLater(Kind::waitingForKeyFrame,
                  QStringLiteral("The AV1 decoder is behind; frames are being skipped until the next key frame."));
    }
    m_requiresVideoKeyFrame = true;
    ++m_droppedVideoFrameCount;
}

void LiveVideoRenderSink::handleDecoded(
    std::expected<std::vector<AV1SoftwareDecoder::Picture>, AV1SoftwareDecoder::Failure> result,
    std::int64_t generation, qsizetype bytes, bool isKeyFrame)
{
    if (generation != m_decodeGeneration)
        return;
    if (!result) {
        m_logger.error(QStringLiteral("AV1 software decode failed bytes=%1 keyFrame=").arg(bytes) + trueFalse(isKeyFrame)
                       + QStringLiteral(": ") + result.error().errorInfo().safeLogDescription());
        send(Kind::decodeFailed, QStringLiteral("Video decoder failed: ") + result.error().localizedDescription());
        flushSoftwareDecoder();
        m_requiresVideoKeyFrame = true;
        return;
    }
    if (!result->empty())
        m_slot->noteFrameDecoded();
    for (auto& picture : *result) {
        if (!m_displayEnabled || m_presentationSuspended)
            continue;
        const PixelBuffer& buffer = *picture.pixelBuffer;
        const AV1SoftwareDecoder::PoolKey key{buffer.width, buffer.height, buffer.pixelFormat};
        if (m_decodedFormat != key) {
            m_decodedFormat = key;
            m_logger.debug(QStringLiteral("Decoded AV1 picture format %1x%2 ")
                               .arg(buffer.width)
                               .arg(buffer.height)
                           + PixelFormat::name(buffer.pixelFormat));
        }
        VideoRenderer::Sample sample;
        sample.image = std::move(picture.pixelBuffer);
        sample.isKeyFrame = picture.isKeyFrame;
        submit(std::move(sample), picture.isKeyFrame, picture.presentationTime.value_or(std::chrono::nanoseconds(0)));
    }
}

void LiveVideoRenderSink::flushSoftwareDecoder()
{
    if (!m_softwareDecoder)
        return;
    raiseDecodeGeneration();
    m_decodeQueue->async([decoder = m_softwareDecoder] { decoder->flush(); });
}

void LiveVideoRenderSink::reopenSoftwareDecoderWithPipelining()
{
    m_softwareDecoderWantsPipelining = false;
    if (!m_softwareDecoder || m_softwareDecoder->frameDelay() > 1)
        return;
    auto decoder = AV1SoftwareDecoder::open(m_softwareDecoder->threads(), 2);
    if (!decoder) {
        m_logger.warning(QStringLiteral("AV1 software decoder could not be reopened with pipelining; keeping the current one: ")
                         + decoder.error().errorInfo().safeLogDescription());
        return;
    }
    // Same threads as before: the old decoder's lease counts them.
    (*decoder)->adoptLease(*m_softwareDecoder);
    raiseDecodeGeneration();
    m_softwareDecoder = std::shared_ptr<AV1SoftwareDecoder>(std::move(*decoder));
    m_decoderDescription = QStringLiteral("dav1d-") + AV1SoftwareDecoder::version() + QStringLiteral("-pipelined");
    m_logger.info(QStringLiteral("AV1 software decoder reopened with a frame delay of two for throughput threads=")
                  + QString::number(m_softwareDecoder->threads()));
}

} // namespace orlentis
