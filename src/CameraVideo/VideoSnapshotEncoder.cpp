#include "CameraVideo/VideoSnapshotEncoder.h"

#include "CameraVideo/AV1DecoderSupport.h"
#include "CameraVideo/AV1SoftwareDecoder.h"
#include "CameraVideo/KeyFrameDecoding.h"
#include "CameraVideo/VideoFrameConverter.h"
#include "CameraVideo/VideoPictureLimits.h"
#include "LiveStreaming/AV1SequenceHeader.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orlentis {

namespace {

std::optional<QByteArray> encodeJpeg(const QImage& image, std::optional<double> maximumDimension)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(maximumDimension ? 78 : 92);
    if (!writer.write(image))
        return std::nullopt;
    return bytes;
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

// One key frame through a single-threaded libavcodec decoder of its own.
std::optional<QByteArray> decodeWithLibavcodec(const LiveVideoFrame& frame, const VideoFormatDescription& description,
                                               std::optional<double> maximumDimension)
{
    const AVCodec* codec = avcodec_find_decoder(codecId(description.codec));
    if (!codec)
        return std::nullopt;
    if ((description.width > 0 || description.height > 0) && !VideoPictureLimits::allows(description.width, description.height))
        return std::nullopt;
    AVPacket* packet = av_packet_alloc();
    std::optional<QByteArray> result;
    if (packet && av_new_packet(packet, int(frame.accessUnit.size())) >= 0) {
        std::memcpy(packet->data, frame.accessUnit.constData(), std::size_t(frame.accessUnit.size()));
        packet->flags |= AV_PKT_FLAG_KEY;
        if (const DecodedPicture picture = decodeKeyFrameAlone(*codec, description.configurationRecord, *packet, 1)) {
            VideoFrameConverter converter;
            const QSize size = VideoSnapshotEncoder::scaledSize(QSize(picture->width, picture->height), maximumDimension);
            result = encodeJpeg(converter.convert(*picture, size), maximumDimension);
        }
    }
    av_packet_free(&packet);
    return result;
}

std::optional<QByteArray> decodeWithDav1d(const LiveVideoFrame& frame, const LiveVideoFormat& format,
                                          std::optional<double> maximumDimension)
{
    if (format.parameterSets.empty())
        return std::nullopt;
    const QByteArray unit = AV1TemporalUnit::selfContained(frame.accessUnit, format.parameterSets.front());
    auto decoder = AV1SoftwareDecoder::open(2, 1, DecoderThreadBudget::acquire(DecoderThreadBudget::shared(), 2));
    if (!decoder)
        return std::nullopt;
    auto pictures = (*decoder)->decode(unit, std::chrono::nanoseconds(0));
    if (!pictures || pictures->empty())
        return std::nullopt;
    return VideoSnapshotEncoder::jpeg(*pictures->front().pixelBuffer, maximumDimension);
}

} // namespace

QSize VideoSnapshotEncoder::scaledSize(QSize picture, std::optional<double> maximumDimension)
{
    if (!maximumDimension || picture.isEmpty())
        return picture;
    const double scale = std::min(std::max(*maximumDimension, 1.0) / std::max(picture.width(), picture.height()), 1.0);
    return QSize(std::max(1, int(std::lround(picture.width() * scale))), std::max(1, int(std::lround(picture.height() * scale))));
}

std::optional<VideoFormatDescription> VideoSnapshotEncoder::formatDescription(const LiveVideoFormat& format)
{
    if (format.codec == LiveVideoCodec::av1)
        return AV1DecoderSupport::formatDescription(format);
    return VideoFormatDescription::fromParameterSets(format);
}

std::optional<QByteArray> VideoSnapshotEncoder::jpeg(const LiveVideoFrame& frame, const LiveVideoFormat& format,
                                                     std::optional<double> maximumDimension)
{
    if (!frame.isKeyFrame || frame.accessUnit.isEmpty())
        return std::nullopt;
    const auto description = formatDescription(format);
    if (!description)
        return std::nullopt;
    // A one-shot GPU session costs more than decoding one key frame with dav1d.
    if (format.codec == LiveVideoCodec::av1)
        return decodeWithDav1d(frame, format, maximumDimension);
    return decodeWithLibavcodec(frame, *description, maximumDimension);
}

std::optional<QByteArray> VideoSnapshotEncoder::jpeg(const PixelBuffer& pixelBuffer, std::optional<double> maximumDimension)
{
    VideoFrameConverter converter;
    const QSize size = scaledSize(QSize(pixelBuffer.width, pixelBuffer.height), maximumDimension);
    return encodeJpeg(converter.convert(pixelBuffer, size), maximumDimension);
}

} // namespace orlentis
