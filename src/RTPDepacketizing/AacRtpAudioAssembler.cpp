#include "RTPDepacketizing/AacRtpAudioAssembler.h"

#include "RTPDepacketizing/RtpBytes.h"

namespace orlentis {

namespace {

constexpr std::int64_t kSampleRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                         22050, 16000, 12000, 11025, 8000,  7350};

std::optional<std::int64_t> decimal(const QString& text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

// Even-length hexadecimal after trimming, else nothing.
std::optional<QByteArray> hexBytes(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() % 2 != 0)
        return std::nullopt;
    for (const QChar c : trimmed)
        if (!(c >= u'0' && c <= u'9') && !(c >= u'a' && c <= u'f') && !(c >= u'A' && c <= u'F'))
            return std::nullopt;
    return QByteArray::fromHex(trimmed.toLatin1());
}

// `count` bits (at most 32) starting `bit` bits into `data`, most significant first.
std::uint32_t readBits(const std::uint8_t* data, std::size_t bit, int count)
{
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i, ++bit)
        value = (value << 1) | ((data[bit / 8] >> (7 - bit % 8)) & 1);
    return static_cast<std::uint32_t>(value);
}

} // namespace

std::array<std::uint8_t, 7> AacRtpAudioAssembler::adtsTemplate(std::uint32_t objectType, std::uint32_t samplingIndex,
                                                               std::int64_t channels)
{
    const std::uint32_t profile = objectType == 0 ? 0 : (objectType - 1) % 4;
    const auto ch = static_cast<std::uint32_t>(channels);
    return {0xFF,
            0xF1,
            static_cast<std::uint8_t>((profile << 6) | ((samplingIndex & 0x0F) << 2) | ((ch >> 2) & 1)),
            static_cast<std::uint8_t>((ch & 3) << 6),
            0x00,
            0x1F,
            0xFC};
}

std::expected<AacRtpAudioAssembler, OrlentisError> AacRtpAudioAssembler::make(const SdpDescription::Media& media)
{
    const auto parameter = [&](const char* key) { return media.formatParameters.value(QLatin1String(key)); };
    const auto config = media.formatParameters.contains(QStringLiteral("config"))
                            ? hexBytes(parameter("config"))
                            : std::nullopt;
    if (!config)
        return std::unexpected(OrlentisError::streamingUnsupportedCodec(QStringLiteral("AAC audio track is missing fmtp config")));
    if (config->size() < 2)
        return std::unexpected(OrlentisError::streamingUnsupportedCodec(QStringLiteral("AAC fmtp config is too short")));

    // Field widths come from the peer and drive the bit reader: keep them to what a 32-bit
    // field can mean.
    const std::int64_t sizeLength = decimal(parameter("sizelength")).value_or(13);
    const std::int64_t indexLength = decimal(parameter("indexlength")).value_or(3);
    if (sizeLength < 1 || sizeLength > 32 || indexLength < 0 || indexLength > 32)
        return std::unexpected(OrlentisError::streamingUnsupportedCodec(
            QStringLiteral("AAC fmtp sizelength or indexlength is out of range")));

    const auto b0 = static_cast<std::uint8_t>(config->at(0));
    const auto b1 = static_cast<std::uint8_t>(config->at(1));
    std::uint32_t objectType = b0 >> 3;
    if (objectType == 0) {
        const std::int64_t profile = decimal(parameter("profile")).value_or(2);
        objectType = profile >= 0 && profile <= 255 ? static_cast<std::uint32_t>(profile) : 2;
    }
    const std::uint32_t samplingIndex = ((b0 & 0x07) << 1) | (b1 >> 7);
    const std::int64_t sampleRate = samplingIndex <= 12 ? kSampleRates[samplingIndex] : media.clockRate;
    const std::uint32_t channelConfiguration = (b1 >> 3) & 0x0F;
    const std::int64_t channels = channelConfiguration != 0 ? channelConfiguration : std::max<std::int64_t>(media.channels, 1);
    const std::int64_t framesPerPacket = (b1 & 0x04) ? 960 : 1024;

    AacRtpAudioAssembler assembler;
    assembler.m_sizeLength = static_cast<int>(sizeLength);
    assembler.m_indexLength = static_cast<int>(indexLength);
    assembler.m_adtsHeader = adtsTemplate(objectType, samplingIndex, channels);
    LiveAudioFormat& format = assembler.m_format;
    format.codec = LiveAudioCodec::of(LiveAudioCodec::Kind::aac);
    format.sampleRate = sampleRate;
    format.channels = channels;
    format.framesPerPacket = framesPerPacket;
    format.profile = objectType;
    format.config = *config;
    format.adtsHeader = std::vector<std::uint8_t>(assembler.m_adtsHeader.begin(), assembler.m_adtsHeader.end());
    return assembler;
}

std::optional<LiveAudioFrame> AacRtpAudioAssembler::ingest(QByteArrayView payload, MediaTime presentationTime,
                                                           nimbra::MonotonicClock::TimePoint receivedAt) const
{
    const std::size_t n = static_cast<std::size_t>(payload.size());
    const std::uint8_t* data = rtp::bytes(payload);
    if (n < 4)
        return std::nullopt;
    const std::size_t headersBits = rtp::read16(data);
    std::size_t offset = 2 + (headersBits + 7) / 8;
    const std::size_t width = static_cast<std::size_t>(m_sizeLength + m_indexLength);
    if (n < offset || headersBits < width)
        return std::nullopt;
    const std::size_t count = headersBits / width;
    if (16 + (count - 1) * width + static_cast<std::size_t>(m_sizeLength) > n * 8)
        return std::nullopt;

    LiveAudioFrame frame;
    frame.samples.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t size = readBits(data, 16 + i * width, m_sizeLength);
        if (size == 0 || size > static_cast<std::size_t>(kMaximumAdtsUnitSize) || size > n - offset)
            return std::nullopt;
        frame.samples.emplace_back(payload.sliced(static_cast<qsizetype>(offset), static_cast<qsizetype>(size)).toByteArray());
        offset += size;
    }
    frame.format = m_format;
    frame.presentationTime = presentationTime;
    frame.duration = {m_format.framesPerPacket, static_cast<std::int32_t>(m_format.sampleRate)};
    frame.sampleCount = static_cast<std::int64_t>(count);
    frame.receivedAt = receivedAt;
    return frame;
}

std::optional<QByteArray> AacRtpAudioAssembler::sampleWithAdtsHeader(QByteArrayView unit) const
{
    if (unit.size() > kMaximumAdtsUnitSize)
        return std::nullopt;
    const auto length = static_cast<std::uint32_t>(unit.size() + 7);
    std::array<std::uint8_t, 7> header = m_adtsHeader;
    header[3] = static_cast<std::uint8_t>((header[3] & 0xFC) | ((length >> 11) & 3));
    header[4] = static_cast<std::uint8_t>((length >> 3) & 0xFF);
    header[5] = static_cast<std::uint8_t>(((length & 7) << 5) | (header[5] & 0x1F));
    QByteArray sample;
    sample.reserve(unit.size() + 7);
    sample.append(reinterpret_cast<const char*>(header.data()), 7);
    sample.append(unit);
    return sample;
}

} // namespace orlentis
