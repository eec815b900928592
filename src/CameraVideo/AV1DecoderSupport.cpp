#include "CameraVideo/AV1DecoderSupport.h"

#include "CameraVideo/HardwareVideoDevice.h"
#include "NimbraCore/NimbraLogger.h"

#include <dav1d/dav1d.h>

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

// Reads one LEB128 value of at most eight bytes; false when it runs past the end.
bool readLeb128(const QByteArray& bytes, qsizetype& offset, quint64& value)
{
    value = 0;
    for (int i = 0; i < 8; ++i) {
        if (offset >= bytes.size())
            return false;
        const auto byte = quint8(bytes[offset++]);
        value |= quint64(byte & 0x7F) << (7 * i);
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

void appendLeb128(QByteArray& bytes, quint64 value)
{
    do {
        quint8 byte = value & 0x7F;
        value >>= 7;
        if (value)
            byte |= 0x80;
        bytes.append(char(byte));
    } while (value);
}

int obuType(const QByteArray& obu)
{
    return obu.isEmpty() ? -1 : (quint8(obu[0]) >> 3) & 0x0F;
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

std::optional<QByteArray> AV1DecoderSupport::lowOverheadObu(const QByteArray& obu)
{
    if (obu.isEmpty() || (quint8(obu[0]) & 0x80))
        return std::nullopt;
    const quint8 header = quint8(obu[0]);
    const bool hasExtension = header & 0x04;
    const bool hasSize = header & 0x02;
    qsizetype offset = 1;
    if (hasExtension && offset >= obu.size())
        return std::nullopt;
    const qsizetype extensionAt = offset;
    if (hasExtension)
        ++offset;
    qsizetype payloadSize = obu.size() - offset;
    if (hasSize) {
        quint64 size = 0;
        if (!readLeb128(obu, offset, size) || size > quint64(obu.size() - offset))
            return std::nullopt;
        payloadSize = qsizetype(size);
    }
    QByteArray out;
    out.append(char((header & 0x78) | (hasExtension ? 0x04 : 0) | 0x02));
    if (hasExtension)
        out.append(obu[extensionAt]);
    appendLeb128(out, quint64(payloadSize));
    out.append(obu.mid(offset, payloadSize));
    return out;
}

QByteArray AV1DecoderSupport::selfContainedTemporalUnit(const QByteArray& temporalUnit, const QByteArray& sequenceHeaderObu)
{
    if (obuType(temporalUnit) == kSequenceHeaderObuType)
        return temporalUnit;
    return sequenceHeaderObu + temporalUnit;
}

std::optional<VideoFormatDescription> AV1DecoderSupport::formatDescription(const LiveVideoFormat& format)
{
    if (format.codec != LiveVideoCodec::av1 || format.parameterSets.empty())
        return std::nullopt;
    const QByteArray& element = format.parameterSets.front();
    if (obuType(element) != kSequenceHeaderObuType)
        return std::nullopt;
    const auto obu = lowOverheadObu(element);
    if (!obu)
        return std::nullopt;
    Dav1dSequenceHeader header{};
    if (dav1d_parse_sequence_header(&header, reinterpret_cast<const uint8_t*>(obu->constData()), std::size_t(obu->size())) != 0)
        return std::nullopt;

    const auto& point = header.operating_points[0];
    const int levelIndex = std::clamp((point.major_level - 2) * 4 + point.minor_level, 0, 31);
    const int bitDepth = 8 + 2 * header.hbd;
    QByteArray record;
    record.append(char(0x81));
    record.append(char((header.profile << 5) | levelIndex));
    record.append(char((point.tier ? 0x80 : 0) | (bitDepth > 8 ? 0x40 : 0) | (bitDepth == 12 ? 0x20 : 0)
                       | (header.monochrome ? 0x10 : 0) | (header.ss_hor ? 0x08 : 0) | (header.ss_ver ? 0x04 : 0)
                       | (int(header.chr) & 0x03)));
    record.append(char(0));
    record.append(*obu);

    VideoFormatDescription description;
    description.codec = LiveVideoCodec::av1;
    description.configurationRecord = record;
    description.width = header.max_width;
    description.height = header.max_height;
    description.fullRange = header.color_range;
    description.colorTags = av1ColorTags(header.pri, header.trc, header.mtrx);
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
