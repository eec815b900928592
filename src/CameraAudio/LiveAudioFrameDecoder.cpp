#include "CameraAudio/LiveAudioFrameDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <array>
#include <cstring>

namespace orlentis {

namespace {

constexpr std::array<std::int64_t, 13> kAacSampleRates = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                                          22050, 16000, 12000, 11025, 8000,  7350};

bool startsWithADTSHeader(QByteArrayView bytes)
{
    return bytes.size() >= 7 && static_cast<std::uint8_t>(bytes[0]) == 0xFF && static_cast<std::uint8_t>(bytes[1]) >= 0xF0;
}

// MSB-first bit writer for the few fields of an AudioSpecificConfig.
class BitWriter {
public:
    void write(std::uint32_t value, int bits)
    {
        for (int bit = bits - 1; bit >= 0; --bit) {
            if (m_used % 8 == 0)
                m_bytes.append('\0');
            if ((value >> bit) & 1u)
                m_bytes.data()[m_bytes.size() - 1] |= static_cast<char>(0x80 >> (m_used % 8));
            ++m_used;
        }
    }
    QByteArray bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
    int m_used = 0;
};

QByteArray audioSpecificConfig(std::uint32_t objectType, std::int64_t sampleRate, std::uint32_t channelConfiguration)
{
    BitWriter writer;
    writer.write(std::clamp<std::uint32_t>(objectType, 1, 30), 5);
    const auto index = std::find(kAacSampleRates.begin(), kAacSampleRates.end(), sampleRate);
    if (index != kAacSampleRates.end()) {
        writer.write(static_cast<std::uint32_t>(index - kAacSampleRates.begin()), 4);
    } else {
        writer.write(15, 4);
        writer.write(static_cast<std::uint32_t>(std::clamp<std::int64_t>(sampleRate, 0, 0xFFFFFF)), 24);
    }
    writer.write(channelConfiguration & 0xF, 4);
    writer.write(0, 3); // frame length 1024, no core coder, no extension
    return writer.bytes();
}

QString statusText(int status)
{
    return QString::number(status);
}

AVCodecID codecID(const LiveAudioFormat& format, const AudioStreamDescription& input, int mpegLayer)
{
    switch (input.formatID) {
    case AudioFormatID::linearPCM:
        if (input.formatFlags & kAudioFormatFlagIsBigEndian)
            return AV_CODEC_ID_PCM_S16BE;
        switch (format.bitsPerChannel) {
        case 8: return AV_CODEC_ID_PCM_S8;
        case 24: return AV_CODEC_ID_PCM_S24LE;
        case 32: return AV_CODEC_ID_PCM_S32LE;
        default: return AV_CODEC_ID_PCM_S16LE;
        }
    case AudioFormatID::alaw: return AV_CODEC_ID_PCM_ALAW;
    case AudioFormatID::ulaw: return AV_CODEC_ID_PCM_MULAW;
    case AudioFormatID::aac: return AV_CODEC_ID_AAC;
    case AudioFormatID::ac3: return AV_CODEC_ID_AC3;
    case AudioFormatID::mpegAudio:
    case AudioFormatID::mpegLayer2:
        switch (mpegLayer) {
        case 1: return AV_CODEC_ID_MP1;
        case 3: return AV_CODEC_ID_MP3;
        default: return AV_CODEC_ID_MP2;
        }
    case AudioFormatID::amr: return format.sampleRate == 16000 ? AV_CODEC_ID_AMR_WB : AV_CODEC_ID_AMR_NB;
    case AudioFormatID::none: break;
    }
    return AV_CODEC_ID_NONE;
}

// Bytes of one PCM frame of the fixed-size codecs as libavcodec reads them.
int pcmBlockAlign(AVCodecID id, int channels)
{
    switch (id) {
    case AV_CODEC_ID_PCM_S8:
    case AV_CODEC_ID_PCM_ALAW:
    case AV_CODEC_ID_PCM_MULAW: return channels;
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_S16BE: return 2 * channels;
    case AV_CODEC_ID_PCM_S24LE: return 3 * channels;
    case AV_CODEC_ID_PCM_S32LE: return 4 * channels;
    default: return 0;
    }
}

} // namespace

struct LiveAudioFrameDecoder::Codec {
    AVCodecContext* context = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AVCodecID id = AV_CODEC_ID_NONE;
    int blockAlign = 0;
    int mpegLayer = 0;
    // What the resampler was built for; rebuilt when the decoder's output changes.
    int resamplerFormat = -1;
    int resamplerRate = 0;
    AVChannelLayout resamplerLayout{};

    ~Codec()
    {
        avcodec_free_context(&context);
        swr_free(&resampler);
        av_packet_free(&packet);
        av_frame_free(&frame);
        av_channel_layout_uninit(&resamplerLayout);
    }
};

LiveAudioFrameDecoder::LiveAudioFrameDecoder() = default;

LiveAudioFrameDecoder::~LiveAudioFrameDecoder()
{
    stop();
}

void LiveAudioFrameDecoder::stop()
{
    m_codec.reset();
    m_sourceFormat.reset();
    m_inputDescription = {};
    m_outputDescription = {};
}

std::optional<AudioStreamDescription> LiveAudioFrameDecoder::outputFormat() const
{
    if (m_outputDescription.formatID == AudioFormatID::none)
        return std::nullopt;
    return m_outputDescription;
}

std::expected<void, OrlentisError> LiveAudioFrameDecoder::configure(const LiveAudioFormat& format)
{
    stop();
    const QString name = format.codec.description();
    if (!format.codec.isRenderable())
        return std::unexpected(OrlentisError::streamingUnsupportedCodec(
            QStringLiteral("Audio codec %1 is not playable").arg(name)));
    const AudioStreamDescription input = AudioStreamDescription::encoded(format);
    if (input.formatID == AudioFormatID::none)
        return std::unexpected(OrlentisError::streamingUnsupportedCodec(
            QStringLiteral("Audio codec %1 is not supported by the decoder").arg(name)));
    if (format.sampleRate < 1 || format.sampleRate > INT32_MAX || format.channels > 64)
        return std::unexpected(OrlentisError::streamingDecodeFailed(
            QStringLiteral("Audio format of codec %1 is invalid: sampleRate=%2 channels=%3")
                .arg(name).arg(format.sampleRate).arg(format.channels)));

    m_sourceFormat = format;
    m_inputDescription = input;
    m_outputDescription = AudioStreamDescription::linearPCM(format);
    m_codec = std::make_unique<Codec>();
    const int defaultLayer = input.formatID == AudioFormatID::mpegAudio ? 3 : 2;
    if (auto opened = openCodec(defaultLayer); !opened) {
        stop();
        return opened;
    }
    return {};
}

std::expected<void, OrlentisError> LiveAudioFrameDecoder::openCodec(int layer)
{
    const LiveAudioFormat& format = *m_sourceFormat;
    const QString name = format.codec.description();
    const AVCodecID id = codecID(format, m_inputDescription, layer);
    const AVCodec* codec = avcodec_find_decoder(id);
    if (!codec)
        return std::unexpected(OrlentisError::streamingUnsupportedCodec(
            QStringLiteral("Audio codec %1 is not supported by the decoder").arg(name)));

    avcodec_free_context(&m_codec->context);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context)
        return std::unexpected(OrlentisError::streamingDecodeFailed(
            QStringLiteral("Audio decoder could not be opened: %1").arg(statusText(AVERROR(ENOMEM)))));
    m_codec->context = context;
    const int channels = static_cast<int>(m_inputDescription.channelsPerFrame);
    context->sample_rate = static_cast<int>(format.sampleRate);
    av_channel_layout_default(&context->ch_layout, channels);
    m_codec->blockAlign = pcmBlockAlign(id, channels);
    if (m_codec->blockAlign > 0)
        context->block_align = m_codec->blockAlign;
    if (id == AV_CODEC_ID_AAC) {
        const QByteArray config = aacAudioSpecificConfig(format);
        context->extradata = static_cast<std::uint8_t*>(av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (context->extradata) {
            std::memcpy(context->extradata, config.constData(), config.size());
            context->extradata_size = static_cast<int>(config.size());
        }
    }
    if (const int status = avcodec_open2(context, codec, nullptr); status < 0) {
        avcodec_free_context(&m_codec->context);
        return std::unexpected(OrlentisError::streamingDecodeFailed(
            QStringLiteral("Audio decoder could not be opened: %1").arg(statusText(status))));
    }
    m_codec->id = id;
    m_codec->mpegLayer = layer;
    return {};
}

std::expected<std::vector<LiveDecodedAudioFrame>, OrlentisError> LiveAudioFrameDecoder::decode(const LiveAudioFrame& frame)
{
    if (!m_sourceFormat || !m_codec || !m_codec->context)
        return std::unexpected(OrlentisError::streamingDecodeFailed(QStringLiteral("Audio decoder is not configured")));
    if (frame.format != *m_sourceFormat) {
        if (auto configured = configure(frame.format); !configured)
            return std::unexpected(configured.error());
        return decode(frame);
    }
    if (frame.samples.empty())
        return std::vector<LiveDecodedAudioFrame>{};

    QByteArray output;
    int frames = 0;
    switch (m_inputDescription.formatID) {
    case AudioFormatID::linearPCM:
    case AudioFormatID::alaw:
    case AudioFormatID::ulaw: {
        // Fixed-size packets: one run of samples, cut to whole PCM frames.
        QByteArray run;
        for (const QByteArray& packet : frame.samples)
            run.append(packet);
        run.chop(run.size() % std::max(m_codec->blockAlign, 1));
        if (!run.isEmpty())
            if (auto sent = sendPacket(run, output, frames); !sent)
                return std::unexpected(sent.error());
        break;
    }
    case AudioFormatID::aac:
        for (const QByteArray& packet : frame.samples)
            for (QByteArrayView unit : aacAccessUnits(packet))
                if (!unit.isEmpty())
                    if (auto sent = sendPacket(unit, output, frames); !sent)
                        return std::unexpected(sent.error());
        break;
    case AudioFormatID::mpegAudio:
    case AudioFormatID::mpegLayer2:
        for (const QByteArray& packet : frame.samples) {
            if (packet.isEmpty())
                continue;
            // Cameras announce "MPA" for any layer; the frame header tells which one it is.
            const int layer = mpegAudioLayer(packet);
            if (layer != 0 && layer != m_codec->mpegLayer)
                if (auto opened = openCodec(layer); !opened) {
                    stop();
                    return std::unexpected(opened.error());
                }
            if (auto sent = sendPacket(packet, output, frames); !sent)
                return std::unexpected(sent.error());
        }
        break;
    case AudioFormatID::ac3:
    case AudioFormatID::amr:
        for (const QByteArray& packet : frame.samples)
            if (!packet.isEmpty())
                if (auto sent = sendPacket(packet, output, frames); !sent)
                    return std::unexpected(sent.error());
        break;
    case AudioFormatID::none:
        break;
    }
    if (frames == 0)
        return std::vector<LiveDecodedAudioFrame>{};

    const auto timescale = static_cast<std::int32_t>(std::max<double>(m_outputDescription.sampleRate, 1));
    LiveDecodedAudioFrame decoded;
    decoded.format = m_outputDescription;
    decoded.data = std::move(output);
    decoded.frameCount = static_cast<std::uint32_t>(frames);
    decoded.presentationTime = frame.presentationTime;
    decoded.duration = MediaTime{frames, timescale};
    decoded.receivedAt = frame.receivedAt;
    return std::vector<LiveDecodedAudioFrame>{std::move(decoded)};
}

std::expected<void, OrlentisError> LiveAudioFrameDecoder::sendPacket(QByteArrayView payload, QByteArray& output, int& frames)
{
    // libavcodec may read past the end of a packet: hand it a padded copy.
    QByteArray padded(payload.size() + AV_INPUT_BUFFER_PADDING_SIZE, '\0');
    std::memcpy(padded.data(), payload.data(), payload.size());
    AVPacket* packet = m_codec->packet;
    av_packet_unref(packet);
    packet->data = reinterpret_cast<std::uint8_t*>(padded.data());
    packet->size = static_cast<int>(payload.size());

    int status = avcodec_send_packet(m_codec->context, packet);
    if (status == AVERROR(EAGAIN)) {
        if (auto drained = drainFrames(output, frames); !drained)
            return drained;
        status = avcodec_send_packet(m_codec->context, packet);
    }
    packet->data = nullptr;
    packet->size = 0;
    if (status < 0)
        return std::unexpected(OrlentisError::streamingDecodeFailed(
            QStringLiteral("Audio decoding failed: %1").arg(statusText(status))));
    return drainFrames(output, frames);
}

std::expected<void, OrlentisError> LiveAudioFrameDecoder::drainFrames(QByteArray& output, int& frames)
{
    Codec& codec = *m_codec;
    const int outputChannels = static_cast<int>(m_outputDescription.channelsPerFrame);
    const int outputRate = static_cast<int>(m_outputDescription.sampleRate);
    const int bytesPerFrame = static_cast<int>(m_outputDescription.bytesPerFrame);
    for (;;) {
        const int status = avcodec_receive_frame(codec.context, codec.frame);
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
            return {};
        if (status < 0)
            return std::unexpected(OrlentisError::streamingDecodeFailed(
                QStringLiteral("Audio decoding failed: %1").arg(statusText(status))));

        AVFrame* decoded = codec.frame;
        if (!codec.resampler || codec.resamplerFormat != decoded->format || codec.resamplerRate != decoded->sample_rate
            || av_channel_layout_compare(&codec.resamplerLayout, &decoded->ch_layout) != 0) {
            swr_free(&codec.resampler);
            AVChannelLayout outputLayout{};
            av_channel_layout_default(&outputLayout, outputChannels);
            int made = swr_alloc_set_opts2(&codec.resampler, &outputLayout, AV_SAMPLE_FMT_S16, outputRate,
                                           &decoded->ch_layout, static_cast<AVSampleFormat>(decoded->format),
                                           decoded->sample_rate, 0, nullptr);
            av_channel_layout_uninit(&outputLayout);
            if (made >= 0)
                made = swr_init(codec.resampler);
            if (made < 0) {
                swr_free(&codec.resampler);
                av_frame_unref(decoded);
                return std::unexpected(OrlentisError::streamingDecodeFailed(
                    QStringLiteral("Audio sample conversion failed: %1").arg(statusText(made))));
            }
            codec.resamplerFormat = decoded->format;
            codec.resamplerRate = decoded->sample_rate;
            av_channel_layout_uninit(&codec.resamplerLayout);
            av_channel_layout_copy(&codec.resamplerLayout, &decoded->ch_layout);
        }

        const int room = kMaximumOutputFrames - frames;
        const int wanted = std::min(swr_get_out_samples(codec.resampler, decoded->nb_samples), room);
        if (wanted > 0) {
            output.resize(static_cast<qsizetype>(frames + wanted) * bytesPerFrame);
            std::uint8_t* destination = reinterpret_cast<std::uint8_t*>(output.data()) + static_cast<qsizetype>(frames) * bytesPerFrame;
            const int converted = swr_convert(codec.resampler, &destination, wanted,
                                              const_cast<const std::uint8_t**>(decoded->extended_data), decoded->nb_samples);
            if (converted < 0) {
                av_frame_unref(decoded);
                return std::unexpected(OrlentisError::streamingDecodeFailed(
                    QStringLiteral("Audio sample conversion failed: %1").arg(statusText(converted))));
            }
            frames += converted;
            output.resize(static_cast<qsizetype>(frames) * bytesPerFrame);
        } else {
            // No room left in this call: the converter keeps the samples for the next one.
            swr_convert(codec.resampler, nullptr, 0, const_cast<const std::uint8_t**>(decoded->extended_data),
                        decoded->nb_samples);
        }
        av_frame_unref(decoded);
    }
}

QByteArray LiveAudioFrameDecoder::aacAudioSpecificConfig(const LiveAudioFormat& format)
{
    if (format.config && !format.config->isEmpty())
        return *format.config;
    if (format.adtsHeader && format.adtsHeader->size() == 7) {
        const auto& header = *format.adtsHeader;
        const std::uint32_t objectType = ((header[2] >> 6) & 0x3) + 1;
        const std::uint32_t frequencyIndex = (header[2] >> 2) & 0xF;
        const std::uint32_t channelConfiguration = ((header[2] & 0x1) << 2) | (header[3] >> 6);
        const std::int64_t rate = frequencyIndex < kAacSampleRates.size() ? kAacSampleRates[frequencyIndex] : format.sampleRate;
        return audioSpecificConfig(objectType, rate, channelConfiguration);
    }
    const std::uint32_t objectType = format.profile >= 1 && format.profile <= 4 ? format.profile : 2; // AAC LC
    const std::int64_t channels = std::max<std::int64_t>(format.channels, 1);
    const std::uint32_t channelConfiguration = channels == 8 ? 7 : static_cast<std::uint32_t>(std::min<std::int64_t>(channels, 6));
    return audioSpecificConfig(objectType, format.sampleRate, channelConfiguration);
}

std::vector<QByteArrayView> LiveAudioFrameDecoder::aacAccessUnits(QByteArrayView packet)
{
    if (!startsWithADTSHeader(packet))
        return {packet};
    std::vector<QByteArrayView> units;
    QByteArrayView rest = packet;
    while (startsWithADTSHeader(rest)) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(rest.data());
        // protection_absent = 0 means a 16-bit CRC follows the 7 fixed bytes.
        const qsizetype headerLength = (bytes[1] & 0x1) ? 7 : 9;
        const qsizetype frameLength = ((bytes[3] & 0x3) << 11) | (bytes[4] << 3) | (bytes[5] >> 5);
        if (frameLength < headerLength || frameLength > rest.size()) {
            // A length the packet cannot hold: everything after the header is this frame's.
            if (rest.size() > headerLength)
                units.push_back(rest.sliced(headerLength));
            break;
        }
        if (frameLength > headerLength)
            units.push_back(rest.sliced(headerLength, frameLength - headerLength));
        rest = rest.sliced(frameLength);
    }
    return units;
}

int LiveAudioFrameDecoder::mpegAudioLayer(QByteArrayView packet)
{
    if (packet.size() < 4)
        return 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(packet.data());
    if (bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0)
        return 0;
    const int layerBits = (bytes[1] >> 1) & 0x3;
    const int bitrateIndex = bytes[2] >> 4;
    const int rateIndex = (bytes[2] >> 2) & 0x3;
    if (layerBits == 0 || bitrateIndex == 0xF || rateIndex == 0x3)
        return 0;
    return 4 - layerBits;
}

} // namespace orlentis
