#include "CameraVideo/VideoRenderer.h"

#include "CameraVideo/DecoderMemoryWarmup.h"
#include "CameraVideo/HardwareVideoDevice.h"
#include "CameraVideo/KeyFrameDecoding.h"
#include "CameraVideo/VideoPictureLimits.h"
#include "LiveStreaming/H264SequenceParameterSet.h"
#include "NimbraCore/NimbraLogger.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
}

#include <algorithm>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

namespace orlentis {

namespace {

// The coded slices (VCL NAL units) of one access unit of 4-byte length-prefixed NAL units, as the
// RTP assemblers and the demuxer hand them over; 0 when the codec has no NAL units.
int slicesPerPicture(LiveVideoCodec codec, QByteArrayView accessUnit)
{
    if (codec != LiveVideoCodec::h264 && codec != LiveVideoCodec::h265)
        return 0;
    int slices = 0;
    qsizetype at = 0;
    while (at + 5 <= accessUnit.size()) {
        const auto byte = [&](qsizetype i) { return std::uint32_t(std::uint8_t(accessUnit[at + i])); };
        const std::uint32_t length = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        const std::uint32_t header = byte(4);
        slices += codec == LiveVideoCodec::h264 ? ((header & 0x1F) >= 1 && (header & 0x1F) <= 5)
                                                : (((header >> 1) & 0x3F) <= 31);
        if (length > std::uint32_t(accessUnit.size() - at - 4))
            break;
        at += 4 + qsizetype(length);
    }
    return slices;
}

// The first SPS of an H.264 description's configuration record.
std::optional<H264SequenceParameterSet> firstSequenceParameterSet(const VideoFormatDescription& description)
{
    const QByteArray& record = description.configurationRecord; // avcC: the first SPS at byte 8
    if (description.codec != LiveVideoCodec::h264 || record.size() < 8 || (record[5] & 0x1F) == 0)
        return std::nullopt;
    const qsizetype length = qsizetype(std::uint8_t(record[6])) << 8 | std::uint8_t(record[7]);
    if (8 + length > record.size())
        return std::nullopt;
    return H264SequenceParameterSet::parse(QByteArrayView(record).sliced(8, length));
}

// Whether the decoder will hold a key frame back to reorder the pictures after it. H.265 decoders
// know on opening; an H.264 decoder learns it from the first slice, the SPS says it before.
bool reordersPictures(const AVCodecContext& context, const VideoFormatDescription& description)
{
    if (context.has_b_frames > 0)
        return true;
    const auto sps = firstSequenceParameterSet(description);
    return sps && sps->reorderedFrames.value_or(0) > 0;
}

// The size of the pictures an H.264 stream of 8-bit 4:2:0 samples announces in its SPS, the layout
// nearly every camera sends; empty for anything else.
QSize announcedYuv420PictureSize(const std::optional<H264SequenceParameterSet>& sps)
{
    // High 10, High 4:2:2, High 4:4:4 and CAVLC 4:4:4 carry other layouts.
    if (!sps || sps->profile == 110 || sps->profile == 122 || sps->profile == 244 || sps->profile == 44)
        return {};
    return QSize(int(sps->width), int(sps->height));
}

const nimbra::NimbraLogger& displayLog()
{
    static const nimbra::NimbraLogger logger(QStringLiteral("VideoDisplay"));
    return logger;
}

QString errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

AVCodecID codecId(LiveVideoCodec codec)
{
    switch (codec) {
    case LiveVideoCodec::h264: return AV_CODEC_ID_H264;
    case LiveVideoCodec::h265: return AV_CODEC_ID_HEVC;
    case LiveVideoCodec::av1: return AV_CODEC_ID_AV1;
    }
    return AV_CODEC_ID_NONE;
}

// Takes the GPU surface format when the decoder offers it, else the first software format.
AVPixelFormat preferVaapi(AVCodecContext*, const AVPixelFormat* formats)
{
    for (const AVPixelFormat* format = formats; *format != AV_PIX_FMT_NONE; ++format) {
        if (*format == AV_PIX_FMT_VAAPI)
            return *format;
    }
    for (const AVPixelFormat* format = formats; *format != AV_PIX_FMT_NONE; ++format) {
        if (*format != AV_PIX_FMT_VAAPI)
            return *format;
    }
    return AV_PIX_FMT_NONE;
}

} // namespace

VideoRenderer::VideoRenderer(nimbra::SerialQueue& workQueue, QString pictureQueueLabel,
                             std::shared_ptr<LatestFrameSlot> slot, std::shared_ptr<DecoderThreadBudget> budget)
    : m_workQueue(workQueue), m_pictureQueueLabel(std::move(pictureQueueLabel)), m_slot(std::move(slot)),
      m_budget(std::move(budget))
{
    // The packet and frames come with the first decoder: FFmpeg is not touched before a stream has a format.
    // Its first allocations find memory written while the camera answers.
    m_workQueue.async([] { warmDecoderMemoryOnce(); });
}

VideoRenderer::~VideoRenderer()
{
    std::unique_ptr<nimbra::SerialQueue> pictureQueue;
    {
        std::lock_guard lock(m_lock);
        pictureQueue = std::move(m_pictureQueue);
    }
    pictureQueue.reset(); // runs what is queued while the slot and converter still exist
    closeDecoder();
    if (m_packet)
        av_packet_free(&m_packet);
    if (m_frame)
        av_frame_free(&m_frame);
    if (m_transferFrame)
        av_frame_free(&m_transferFrame);
}

QString VideoRenderer::statusText(Status status)
{
    switch (status) {
    case Status::unknown: return QStringLiteral("unknown");
    case Status::rendering: return QStringLiteral("rendering");
    case Status::failed: return QStringLiteral("failed");
    }
    return QStringLiteral("unrecognized");
}

void VideoRenderer::setNotifications(Notifications notifications)
{
    std::lock_guard lock(m_lock);
    m_notifications = std::move(notifications);
}

void VideoRenderer::setDisplaySize(QSize size)
{
    std::lock_guard lock(m_lock);
    m_displaySize = size;
}

VideoRenderer::Status VideoRenderer::status() const
{
    std::lock_guard lock(m_lock);
    return m_status;
}

std::optional<QString> VideoRenderer::error() const
{
    std::lock_guard lock(m_lock);
    return m_error;
}

bool VideoRenderer::requiresFlushToResumeDecoding() const
{
    std::lock_guard lock(m_lock);
    return m_requiresFlush;
}

bool VideoRenderer::isReadyForMoreMediaData() const
{
    std::lock_guard lock(m_lock);
    return m_status != Status::failed && m_queued < kMaximumQueued;
}

bool VideoRenderer::isReadyForDisplay() const
{
    std::lock_guard lock(m_lock);
    return m_readyForDisplay;
}

QString VideoRenderer::decoderName() const
{
    std::lock_guard lock(m_lock);
    return m_decoderName;
}

void VideoRenderer::enqueue(Sample sample)
{
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_lock);
        ++m_queued;
        generation = m_generation;
    }
    nimbra::SerialQueue& queue = queueFor(sample);
    queue.async([this, sample = std::move(sample), generation] {
        render(sample, generation);
        std::lock_guard lock(m_lock);
        m_queued = std::max(0, m_queued - 1);
    });
}

nimbra::SerialQueue& VideoRenderer::queueFor(const Sample& sample)
{
    if (!sample.image)
        return m_workQueue;
    std::lock_guard lock(m_lock);
    if (!m_pictureQueue)
        m_pictureQueue = std::make_unique<nimbra::SerialQueue>(m_pictureQueueLabel);
    return *m_pictureQueue;
}

void VideoRenderer::prepare(std::shared_ptr<const VideoFormatDescription> description)
{
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_lock);
        generation = m_generation;
    }
    m_workQueue.async([this, description = std::move(description), generation] {
        {
            std::lock_guard lock(m_lock);
            if (generation != m_generation || m_status == Status::failed)
                return;
        }
        if (!m_openDescription || *m_openDescription != *description) {
            const QSize picture = announcedYuv420PictureSize(firstSequenceParameterSet(*description));
            openDecoder(description, {});
            // The first picture's conversion then finds its buffers written once already, while
            // the camera is still answering rather than after the key frame.
            QSize view;
            {
                std::lock_guard lock(m_lock);
                view = m_displaySize;
            }
            if (m_context && !m_context->hw_device_ctx && !picture.isEmpty() && !view.isEmpty())
                m_converter.prepare(picture, AV_PIX_FMT_YUV420P, view);
        }
    });
}

void VideoRenderer::waitUntilPicturesShown()
{
    nimbra::SerialQueue* queue = nullptr;
    {
        std::lock_guard lock(m_lock);
        queue = m_pictureQueue.get();
    }
    if (queue)
        queue->sync([] {});
}

void VideoRenderer::flush()
{
    {
        std::lock_guard lock(m_lock);
        ++m_generation;
        m_requiresFlush = false;
        if (m_status == Status::failed)
            m_status = Status::unknown;
        m_error.reset();
    }
    m_workQueue.async([this] {
        if (m_context)
            avcodec_flush_buffers(m_context);
        m_awaitingFirstPicture = true;
        m_keyFrameShownAhead = false;
    });
}

void VideoRenderer::close()
{
    flush();
    m_workQueue.async([this] { closeDecoder(); });
}

void VideoRenderer::render(const Sample& sample, std::uint64_t generation)
{
    {
        std::lock_guard lock(m_lock);
        if (generation != m_generation || m_status == Status::failed)
            return;
    }
    if (sample.image) {
        if (!sample.doNotDisplay && isBehind()) {
            m_slot->noteSkipped();
        } else if (!sample.doNotDisplay) {
            QSize size;
            {
                std::lock_guard lock(m_lock);
                size = m_displaySize;
            }
            QImage image = m_pictureConverter.convert(*sample.image, size);
            if (!image.isNull()) {
                m_slot->publish(std::move(image));
                std::lock_guard lock(m_lock);
                m_readyForDisplay = true;
            }
        }
        std::lock_guard lock(m_lock);
        m_status = Status::rendering;
        return;
    }
    if (!sample.formatDescription || sample.accessUnit.isEmpty())
        return;
    // A decoder prepared before the first picture has one thread; a picture of several slices
    // reopens it with the threads they can use.
    if (!m_openDescription || *m_openDescription != *sample.formatDescription
        || (!m_slicesKnown && slicesPerPicture(sample.formatDescription->codec, sample.accessUnit) > 1)) {
        if (!openDecoder(sample.formatDescription, sample.accessUnit))
            return;
    }
    m_slicesKnown = true;
    decode(sample);
}

bool VideoRenderer::openDecoder(const std::shared_ptr<const VideoFormatDescription>& description,
                                const QByteArray& firstAccessUnit)
{
    closeDecoder();
    const AVCodec* codec = avcodec_find_decoder(codecId(description->codec));
    if (!codec) {
        fail(QStringLiteral("No decoder is available for this video format."));
        return false;
    }
    if ((description->width > 0 || description->height > 0)
        && !VideoPictureLimits::allows(description->width, description->height)) {
        displayLog().error(QStringLiteral("Video picture size refused width=%1 height=%2")
                               .arg(description->width)
                               .arg(description->height));
        fail(VideoPictureLimits::exceededMessage());
        return false;
    }
    if (!m_packet)
        m_packet = av_packet_alloc();
    if (!m_frame)
        m_frame = av_frame_alloc();
    if (!m_transferFrame)
        m_transferFrame = av_frame_alloc();
    m_context = m_packet && m_frame && m_transferFrame ? avcodec_alloc_context3(codec) : nullptr;
    if (!m_context) {
        fail(QStringLiteral("The video decoder could not start (%1).").arg(errorText(AVERROR(ENOMEM))));
        return false;
    }
    const QByteArray& record = description->configurationRecord;
    m_context->extradata = static_cast<uint8_t*>(av_mallocz(std::size_t(record.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (m_context->extradata) {
        std::memcpy(m_context->extradata, record.constData(), std::size_t(record.size()));
        m_context->extradata_size = int(record.size());
    }
    // Slice threads only: frame threads would hold back every picture by one frame per thread. A
    // stream coded with one slice per picture (most cameras) gains nothing from them and pays for
    // their hand-offs and per-thread buffers, so it decodes on the renderer's own thread.
    // Prepared before any picture (no access unit), it starts with one.
    const int wanted = firstAccessUnit.isEmpty() || slicesPerPicture(description->codec, firstAccessUnit) == 1
        ? 1
        : std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
    m_slicesKnown = !firstAccessUnit.isEmpty();
    m_lease = DecoderThreadBudget::acquire(m_budget, wanted);
    // A parameter set that slipped past the size above still cannot make the decoder allocate more.
    m_context->max_pixels = VideoPictureLimits::kMaximumPixels;
    m_context->thread_count = m_lease.threads();
    m_context->thread_type = FF_THREAD_SLICE;
    QString name = QStringLiteral("libavcodec");
    if (AVBufferRef* device = HardwareVideoDevice::newReference()) {
        m_context->hw_device_ctx = device;
        m_context->get_format = preferVaapi;
        name = QStringLiteral("vaapi");
    }
    const int status = avcodec_open2(m_context, codec, nullptr);
    if (status < 0) {
        displayLog().error(QStringLiteral("Video decoder could not be opened codec=%1 status=%2")
                               .arg(QString::fromUtf8(codec->name))
                               .arg(status));
        closeDecoder();
        fail(QStringLiteral("The video decoder could not start (%1).").arg(errorText(status)));
        return false;
    }
    m_openDescription = description;
    m_reordersPictures = reordersPictures(*m_context, *description);
    m_awaitingFirstPicture = true;
    m_keyFrameShownAhead = false;
    std::lock_guard lock(m_lock);
    m_decoderName = name;
    return true;
}

void VideoRenderer::closeDecoder()
{
    if (m_context)
        avcodec_free_context(&m_context);
    m_openDescription.reset();
    m_lease = {};
}

void VideoRenderer::decode(const Sample& sample)
{
    av_packet_unref(m_packet);
    if (av_new_packet(m_packet, int(sample.accessUnit.size())) < 0) {
        fail(QStringLiteral("The video decoder ran out of memory."));
        return;
    }
    std::memcpy(m_packet->data, sample.accessUnit.constData(), std::size_t(sample.accessUnit.size()));
    if (sample.isKeyFrame)
        m_packet->flags |= AV_PKT_FLAG_KEY;

    Notifications notifications;
    {
        std::lock_guard lock(m_lock);
        notifications = m_notifications;
    }
    const auto decodeFailed = [&](int code) {
        if (notifications.decodeFailed)
            notifications.decodeFailed(errorText(code) + u'.');
    };

    if (sample.isKeyFrame && std::exchange(m_awaitingFirstPicture, false) && !sample.doNotDisplay && m_reordersPictures)
        m_keyFrameShownAhead = showKeyFrameAhead();

    int result = avcodec_send_packet(m_context, m_packet);
    if (result == AVERROR_EOF) {
        // The decoder was drained; only a flush lets it take data again.
        {
            std::lock_guard lock(m_lock);
            m_requiresFlush = true;
        }
        if (notifications.requiresFlushChanged)
            notifications.requiresFlushChanged();
        return;
    }
    if (result == AVERROR_INVALIDDATA) {
        decodeFailed(result);
        return;
    }
    if (result < 0 && result != AVERROR(EAGAIN)) {
        fail(QStringLiteral("The video decoder stopped (%1).").arg(errorText(result)));
        return;
    }

    bool decoded = false;
    for (;;) {
        result = avcodec_receive_frame(m_context, m_frame);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            break;
        if (result == AVERROR_INVALIDDATA) {
            decodeFailed(result);
            return;
        }
        if (result < 0) {
            fail(QStringLiteral("The video decoder stopped (%1).").arg(errorText(result)));
            return;
        }
        if (!VideoPictureLimits::allows(m_frame->width, m_frame->height)) {
            av_frame_unref(m_frame);
            fail(VideoPictureLimits::exceededMessage());
            return;
        }
        decoded = true;
        m_awaitingFirstPicture = false;
        // The key frame shown ahead comes out first: it is on screen and counted already.
        const bool shownAhead = std::exchange(m_keyFrameShownAhead, false) && m_frame->key_frame;
        if (!shownAhead)
            m_slot->noteFrameDecoded();
        if (!sample.doNotDisplay && !shownAhead)
            showUnlessBehind(*m_frame);
        av_frame_unref(m_frame);
    }
    if (decoded) {
        std::lock_guard lock(m_lock);
        m_status = Status::rendering;
    }
}

bool VideoRenderer::showKeyFrameAhead()
{
    // With reordered pictures the decoder holds a key frame back until the pictures after it
    // arrive (two frame intervals for common encoder settings), though nothing can come before a
    // key frame on screen. A second decoder, drained after the key frame alone, shows it at once;
    // the stream's own decoder goes on undisturbed.
    const DecodedPicture picture = decodeKeyFrameAlone(
        *m_context->codec, QByteArrayView(reinterpret_cast<const char*>(m_context->extradata), m_context->extradata_size),
        *m_packet, m_context->thread_count);
    if (!picture)
        return false;
    m_slot->noteFrameDecoded();
    showUnlessBehind(*picture);
    return true;
}

bool VideoRenderer::isBehind() const
{
    // A picture is worth converting while it can still be seen. Not half a queue behind, more
    // than any burst from the network or stall of the painter: then the renderer only decodes
    // until it has caught up. While a painter takes pictures, a full slot is waited on (the
    // backlog stays compressed in the queue and the painter, faster than the stream, catches up),
    // so shorter backlogs are all shown. A slot nobody paints from, already full while a newer
    // picture is queued, would drop the picture unseen.
    const auto queued = [this] {
        std::lock_guard lock(m_lock);
        return m_queued;
    };
    const auto generation = [this] {
        std::lock_guard lock(m_lock);
        return m_generation;
    };
    const std::uint64_t started = generation();
    while (queued() <= kMaximumQueued / 2 && m_slot->waitingCount() >= LatestFrameSlot::kMaximumWaiting) {
        if (!m_slot->waitForRoom(kPaintWait) && !m_slot->isBeingPainted())
            break;
        if (generation() != started)
            return true;
    }
    const int backlog = queued();
    return backlog > kMaximumQueued / 2 || (backlog > 1 && m_slot->waitingCount() >= LatestFrameSlot::kMaximumWaiting);
}

void VideoRenderer::showUnlessBehind(const AVFrame& frame)
{
    if (isBehind()) {
        m_slot->noteSkipped();
        return;
    }
    const AVFrame* picture = &frame;
    if (frame.format == AV_PIX_FMT_VAAPI) {
        av_frame_unref(m_transferFrame);
        if (av_hwframe_transfer_data(m_transferFrame, &frame, 0) < 0) {
            fail(QStringLiteral("The video picture could not be read from the GPU."));
            return;
        }
        av_frame_copy_props(m_transferFrame, &frame);
        picture = m_transferFrame;
    }
    QSize size;
    {
        std::lock_guard lock(m_lock);
        size = m_displaySize;
    }
    QImage image = m_converter.convert(*picture, size);
    if (image.isNull())
        return;
    m_slot->publish(std::move(image));
    std::lock_guard lock(m_lock);
    m_readyForDisplay = true;
}

void VideoRenderer::fail(const QString& message)
{
    std::lock_guard lock(m_lock);
    m_status = Status::failed;
    m_error = message;
}

} // namespace orlentis
