#include "AttachedCameras/AttachedVideoEncoder.h"

#include "NimbraCore/Clock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>

namespace orlentis {

namespace {

OrlentisError encoderFailed(int code)
{
    return OrlentisError::failed(QStringLiteral("The attached camera video encoder failed (%1).").arg(code));
}

std::optional<AVPixelFormat> avPixelFormat(AttachedPixelFormat format)
{
    switch (format) {
    case AttachedPixelFormat::nv12:
        return AV_PIX_FMT_NV12;
    case AttachedPixelFormat::bgra:
        return AV_PIX_FMT_BGRA;
    case AttachedPixelFormat::yuyv:
        return AV_PIX_FMT_YUYV422;
    case AttachedPixelFormat::yuv420p:
        return AV_PIX_FMT_YUV420P;
    case AttachedPixelFormat::mjpeg:
    case AttachedPixelFormat::other:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::int64_t AttachedVideoEncoder::averageBitRate(std::int64_t width, std::int64_t height)
{
    return std::clamp<std::int64_t>(width * height * 3, 1'000'000, 20'000'000);
}

AttachedVideoEncoder::AttachedVideoEncoder(Output output, int frameRate)
    : m_output(std::move(output)), m_frameRate(std::max(frameRate, 1))
{
}

std::expected<std::unique_ptr<AttachedVideoEncoder>, OrlentisError> AttachedVideoEncoder::make(std::int64_t width,
                                                                                             std::int64_t height,
                                                                                             int frameRate, Output output)
{
    std::unique_ptr<AttachedVideoEncoder> encoder(new AttachedVideoEncoder(std::move(output), frameRate));
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    encoder->m_context = codec ? avcodec_alloc_context3(codec) : nullptr;
    encoder->m_picture = av_frame_alloc();
    encoder->m_packet = av_packet_alloc();
    if (!encoder->m_context || !encoder->m_picture || !encoder->m_packet) {
        return std::unexpected(OrlentisError::streamingUnsupportedCodec(
            QStringLiteral("The attached camera video encoder could not start (%1).").arg(codec ? AVERROR(ENOMEM) : AVERROR_ENCODER_NOT_FOUND)));
    }
    // 4:2:0 needs even dimensions; an odd last row or column is cut off.
    encoder->m_width = width & ~std::int64_t(1);
    encoder->m_height = height & ~std::int64_t(1);
    if (encoder->m_width < 2 || encoder->m_height < 2 || encoder->m_width > 16384 || encoder->m_height > 16384) {
        return std::unexpected(OrlentisError::streamingUnsupportedCodec(
            QStringLiteral("The attached camera video encoder could not start (%1).").arg(AVERROR(EINVAL))));
    }

    AVCodecContext* context = encoder->m_context;
    context->width = int(encoder->m_width);
    context->height = int(encoder->m_height);
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = {1, kTimescale};
    context->framerate = {encoder->m_frameRate, 1};
    context->gop_size = encoder->m_frameRate;
    context->max_b_frames = 0;
    context->bit_rate = averageBitRate(encoder->m_width, encoder->m_height);
    context->profile = FF_PROFILE_H264_MAIN;
    // Without a global header x264 repeats SPS and PPS in front of every IDR, in band.
    av_opt_set(context->priv_data, "preset", "veryfast", 0);
    av_opt_set(context->priv_data, "tune", "zerolatency", 0);
    av_opt_set(context->priv_data, "profile", "main", 0);
    av_opt_set_int(context->priv_data, "forced-idr", 1, 0);
    if (const int status = avcodec_open2(context, codec, nullptr); status < 0) {
        return std::unexpected(OrlentisError::streamingUnsupportedCodec(
            QStringLiteral("The attached camera encoder setting failed (%1).").arg(status)));
    }
    encoder->m_picture->format = AV_PIX_FMT_YUV420P;
    encoder->m_picture->width = context->width;
    encoder->m_picture->height = context->height;
    if (const int status = av_frame_get_buffer(encoder->m_picture, 0); status < 0) {
        return std::unexpected(OrlentisError::streamingUnsupportedCodec(
            QStringLiteral("The attached camera video encoder could not start (%1).").arg(status)));
    }
    return encoder;
}

AttachedVideoEncoder::~AttachedVideoEncoder()
{
    invalidate();
}

void AttachedVideoEncoder::invalidate()
{
    m_output = nullptr;
    avcodec_free_context(&m_context);
    avcodec_free_context(&m_jpegDecoder);
    av_frame_free(&m_picture);
    av_frame_free(&m_decoded);
    av_packet_free(&m_packet);
    sws_freeContext(m_scaler);
    m_scaler = nullptr;
}

bool AttachedVideoEncoder::decodeJpeg(const QByteArray& data)
{
    if (!m_jpegDecoder) {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
        m_jpegDecoder = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!m_jpegDecoder || avcodec_open2(m_jpegDecoder, codec, nullptr) < 0) {
            avcodec_free_context(&m_jpegDecoder);
            return false;
        }
        m_decoded = av_frame_alloc();
    }
    if (!m_decoded)
        return false;
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        return false;
    // The decoder reads only `size` bytes, but wants zeroed padding behind them.
    QByteArray padded = data;
    padded.append(QByteArray(AV_INPUT_BUFFER_PADDING_SIZE, '\0'));
    packet->data = reinterpret_cast<std::uint8_t*>(padded.data());
    packet->size = int(data.size());
    const bool decoded = avcodec_send_packet(m_jpegDecoder, packet) >= 0
                         && avcodec_receive_frame(m_jpegDecoder, m_decoded) >= 0;
    av_packet_free(&packet);
    return decoded;
}

// Fills m_picture from the sample, scaling when the camera's size differs from the encoder's.
bool AttachedVideoEncoder::convert(const AttachedVideoSample& sample)
{
    if (sample.width <= 0 || sample.height <= 0 || sample.width > 16384 || sample.height > 16384)
        return false;
    const std::uint8_t* planes[4] = {};
    int strides[4] = {};
    AVPixelFormat sourceFormat;
    int sourceWidth = int(sample.width);
    int sourceHeight = int(sample.height);
    if (sample.pixelFormat == AttachedPixelFormat::mjpeg) {
        if (sample.data.isEmpty() || !decodeJpeg(sample.data))
            return false;
        sourceFormat = AVPixelFormat(m_decoded->format);
        sourceWidth = m_decoded->width;
        sourceHeight = m_decoded->height;
        for (int plane = 0; plane < 4; ++plane) {
            planes[plane] = m_decoded->data[plane];
            strides[plane] = m_decoded->linesize[plane];
        }
    } else {
        const auto format = avPixelFormat(sample.pixelFormat);
        if (!format)
            return false;
        sourceFormat = *format;
        const std::int64_t stride = sample.bytesPerLine;
        const std::int64_t chromaRows = (sample.height + 1) / 2;
        const auto* data = reinterpret_cast<const std::uint8_t*>(sample.data.constData());
        std::int64_t needed = 0;
        switch (sample.pixelFormat) {
        case AttachedPixelFormat::nv12:
            needed = stride * sample.height + stride * chromaRows;
            planes[0] = data;
            planes[1] = data + stride * sample.height;
            strides[0] = strides[1] = int(stride);
            break;
        case AttachedPixelFormat::yuv420p:
            needed = stride * sample.height + 2 * ((stride + 1) / 2) * chromaRows;
            planes[0] = data;
            planes[1] = data + stride * sample.height;
            planes[2] = planes[1] + ((stride + 1) / 2) * chromaRows;
            strides[0] = int(stride);
            strides[1] = strides[2] = int((stride + 1) / 2);
            break;
        default: // packed layouts
            needed = stride * sample.height;
            planes[0] = data;
            strides[0] = int(stride);
            break;
        }
        const std::int64_t minimumStride = sample.pixelFormat == AttachedPixelFormat::bgra ? sample.width * 4
                                           : sample.pixelFormat == AttachedPixelFormat::yuyv ? sample.width * 2
                                                                                              : sample.width;
        if (stride < minimumStride || needed > sample.data.size())
            return false;
    }
    m_scaler = sws_getCachedContext(m_scaler, sourceWidth, sourceHeight, sourceFormat, int(m_width), int(m_height),
                                    AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_scaler || av_frame_make_writable(m_picture) < 0)
        return false;
    return sws_scale(m_scaler, planes, strides, 0, sourceHeight, m_picture->data, m_picture->linesize) > 0;
}

std::expected<void, OrlentisError> AttachedVideoEncoder::encode(const AttachedVideoSample& sample, MediaTime presentationTime)
{
    if (!m_context || !m_output)
        return {};
    if (!convert(sample))
        return {};
    const std::int64_t time = presentationTime.convertedTo(kTimescale).value;
    m_picture->pts = time;
    // Forced by time as well as by frame count: a camera slower than announced still gets a
    // key frame every second.
    const bool forceKey = !m_lastKeyTime || time - *m_lastKeyTime >= kTimescale;
    m_picture->pict_type = forceKey ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (const int status = avcodec_send_frame(m_context, m_picture); status < 0)
        return std::unexpected(encoderFailed(status));
    return drain();
}

std::expected<void, OrlentisError> AttachedVideoEncoder::drain()
{
    for (;;) {
        const int status = avcodec_receive_packet(m_context, m_packet);
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
            return {};
        if (status < 0)
            return std::unexpected(encoderFailed(status));
        handlePacket(*m_packet);
        av_packet_unref(m_packet);
    }
}

void AttachedVideoEncoder::handlePacket(const AVPacket& packet)
{
    // One packet is one picture in Annex B form; the assembler cuts it into NAL units.
    auto units = m_assembler.append(QByteArrayView(packet.data, packet.size));
    for (auto& unit : m_assembler.flush())
        units.push_back(std::move(unit));
    const auto& sps = m_assembler.sequenceParameterSet();
    const auto& pps = m_assembler.pictureParameterSet();
    if (!sps || !pps)
        return;
    for (const H264AnnexBAssembler::AccessUnit& unit : units) {
        LiveVideoFormat format;
        format.codec = LiveVideoCodec::h264;
        format.parameterSets = {*sps, *pps};
        format.dimensions = LiveVideoDimensions{double(m_width), double(m_height)};
        format.timescale = kTimescale;
        if (!m_lastFormat || *m_lastFormat != format) {
            m_lastFormat = format;
            m_output(std::move(format));
        }
        LiveVideoFrame frame;
        frame.codec = LiveVideoCodec::h264;
        frame.accessUnit = unit.avccData();
        frame.presentationTime = {packet.pts, kTimescale};
        frame.isKeyFrame = unit.isKeyFrame;
        frame.receivedAt = nimbra::MonotonicClock::system()->now();
        if (frame.isKeyFrame)
            m_lastKeyTime = packet.pts;
        m_output(std::move(frame));
    }
}

} // namespace orlentis
