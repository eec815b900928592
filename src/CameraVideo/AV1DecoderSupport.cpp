#include "CameraVideo/AV1DecoderSupport.h"

#include "CameraVideo/HardwareVideoDevice.h"
#include "NimbraCore/NimbraLogger.h"

#include "LiveStreaming/AV1SequenceHeader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
}

#include <QHash>

#include <algorithm>
#include <mutex>

namespace orlentis {

namespace {

const nimbra::NimbraLogger& av1Log()
{
    static const nimbra::NimbraLogger logger(QStringLiteral("AV1"));
    return logger;
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

std::mutex& cacheLock()
{
    static std::mutex lock;
    return lock;
}

QHash<QByteArray, bool>& cache()
{
    static QHash<QByteArray, bool> answers;
    return answers;
}

AVPixelFormat chooseVaapi(AVCodecContext*, const AVPixelFormat* formats)
{
    for (const AVPixelFormat* format = formats; *format != AV_PIX_FMT_NONE; ++format) {
        if (*format == AV_PIX_FMT_VAAPI)
            return *format;
    }
    return AV_PIX_FMT_NONE;
}

// Opens libavcodec's AV1 decoder on the GPU for this configuration; 0 when that works.
int probeHardware(const VideoFormatDescription& description)
{
    if (!HardwareVideoDevice::isAvailable())
        return AVERROR(ENODEV);
    // libavcodec's first AV1 decoder may be libdav1d, which opens fine beside a VAAPI device but
    // never uses it: without a decoder that can, the GPU cannot take the stream.
    if (!AV1DecoderSupport::hardwareDecodingAvailable())
        return AVERROR(ENOSYS);
    AVBufferRef* device = HardwareVideoDevice::newReference();
    if (!device)
        return AVERROR(ENODEV);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AV1);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!context) {
        av_buffer_unref(&device);
        return AVERROR_DECODER_NOT_FOUND;
    }
    context->hw_device_ctx = device;
    context->get_format = chooseVaapi;
    const QByteArray& record = description.configurationRecord;
    context->extradata = static_cast<uint8_t*>(av_mallocz(std::size_t(record.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (context->extradata) {
        std::copy(record.begin(), record.end(), context->extradata);
        context->extradata_size = int(record.size());
    }
    const int status = avcodec_open2(context, codec, nullptr);
    avcodec_free_context(&context);
    return status;
}

} // namespace

bool AV1DecoderSupport::hardwareDecodingAvailable()
{
    static const bool available = [] {
        if (!HardwareVideoDevice::isAvailable())
            return false;
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AV1);
        for (int i = 0; codec; ++i) {
            const AVCodecHWConfig* config = avcodec_get_hw_config(codec, i);
            if (!config)
                break;
            if (config->device_type == AV_HWDEVICE_TYPE_VAAPI)
                return true;
        }
        return false;
    }();
    return available;
}

std::optional<VideoFormatDescription> AV1DecoderSupport::formatDescription(const LiveVideoFormat& format)
{
    if (format.codec != LiveVideoCodec::av1 || format.parameterSets.empty())
        return std::nullopt;
    const auto obu = AV1Obu::fromElement(format.parameterSets.front());
    if (!obu || obu->obuType() != AV1ObuType::sequenceHeader)
        return std::nullopt;
    const auto header = AV1SequenceHeader::fromPayload(obu->payload);
    if (!header)
        return std::nullopt;

    VideoFormatDescription description;
    description.codec = LiveVideoCodec::av1;
    description.configurationRecord = header->codecConfigurationRecord(obu->lowOverheadBytes());
    description.width = int(header->maxWidth);
    description.height = int(header->maxHeight);
    description.fullRange = header->fullRange;
    description.colorTags = av1ColorTags(header->colorPrimaries, header->transferCharacteristics, header->matrixCoefficients);
    return description;
}

bool AV1DecoderSupport::hardwareCanDecode(const VideoFormatDescription& description)
{
    const QByteArray key = description.codec == LiveVideoCodec::av1 ? description.configurationRecord.left(4) : QByteArray();
    {
        std::lock_guard lock(cacheLock());
        if (auto found = cache().constFind(key); found != cache().constEnd())
            return *found;
    }
    const int status = probeHardware(description);
    const bool answer = status == 0;
    {
        std::lock_guard lock(cacheLock());
        cache().insert(key, answer);
    }
    av1Log().info(QStringLiteral("AV1 decoder selected vaapi=") + flag(answer) + QStringLiteral(" hardware=")
                  + flag(hardwareDecodingAvailable()) + QStringLiteral(" status=") + QString::number(status)
                  + QStringLiteral(" dimensions=") + QString::number(description.width) + u'x'
                  + QString::number(description.height));
    return answer;
}

} // namespace orlentis
