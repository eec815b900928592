#include "RTPDepacketizing/AudioRtpAssembler.h"

#include <algorithm>

namespace orlentis {

namespace {

using Kind = LiveAudioCodec::Kind;

struct PassthroughLayout {
    std::int64_t defaultRate = 0; // 0: the clock rate as given
    std::int64_t bytesPerSample = 0;
    std::int64_t framesPerPacket = 0;
    std::int64_t bitsPerChannel = 0;
    std::uint32_t formatFlags = 0;
    qsizetype dropLeadingBytes = 0;
};

PassthroughLayout layoutOf(Kind kind)
{
    switch (kind) {
    case Kind::hpcm:
        return {0, 2, 1, 16, 4 /* signed, little-endian */, 0};
    case Kind::l16:
        return {0, 2, 1, 16, 6 /* signed, big-endian */, 0};
    case Kind::alaw:
    case Kind::ulaw:
        return {8000, 1, 1, 8, 0, 0};
    // RFC 2250: a 4-byte header (MBZ, fragment offset) precedes the MPEG audio frames.
    case Kind::mpa:
    case Kind::mp2:
        return {48000, 0, 1152, 0, 0, 4};
    // RFC 4184: a 2-byte header (frame type, frame count) precedes the AC-3 frames.
    case Kind::ac3:
        return {48000, 0, 1536, 0, 0, 2};
    // RFC 4867 octet-aligned: the 1-byte payload header (CMR) goes.
    case Kind::amr:
        return {8000, 0, 160, 0, 0, 1};
    default:
        return {};
    }
}

} // namespace

std::expected<AudioRtpAssembler::Setup, OrlentisError> AudioRtpAssembler::make(const SdpDescription::Media& media)
{
    const auto codec = media.audioCodec();
    if (!codec)
        return std::unexpected(OrlentisError::streamingUnsupportedCodec(QStringLiteral("No supported audio codec in SDP")));
    if (codec->kind == Kind::aac) {
        auto aac = AacRtpAudioAssembler::make(media);
        if (!aac)
            return std::unexpected(aac.error());
        LiveAudioFormat format = aac->format();
        return Setup{std::move(format), AudioRtpAssembler(std::move(*aac))};
    }

    const PassthroughLayout layout = layoutOf(codec->kind);
    const std::int64_t channels = std::max<std::int64_t>(media.channels, 1);
    LiveAudioFormat format;
    format.codec = *codec;
    if (codec->kind == Kind::hpcm || codec->kind == Kind::l16)
        format.sampleRate = codec->sampleRate;
    else
        format.sampleRate = media.clockRate != 0 || layout.defaultRate == 0 ? media.clockRate : layout.defaultRate;
    format.channels = channels;
    format.bytesPerPacket = layout.bytesPerSample * channels;
    format.framesPerPacket = layout.framesPerPacket;
    format.bytesPerFrame = layout.bytesPerSample * channels;
    format.bitsPerChannel = layout.bitsPerChannel;
    format.formatFlags = layout.formatFlags;
    return Setup{format, AudioRtpAssembler(PassthroughRtpAudioAssembler(format, layout.dropLeadingBytes))};
}

AudioRtpAssembler::Setup AudioRtpAssembler::rawFallback(const SdpDescription::Media& media)
{
    LiveAudioFormat format;
    format.codec = LiveAudioCodec::unknown(media.codecName.value_or(QStringLiteral("payload-%1").arg(media.payloadType)));
    format.sampleRate = media.clockRate != 0 ? media.clockRate : 8000;
    format.channels = std::max<std::int64_t>(media.channels, 1);
    return Setup{format, AudioRtpAssembler(PassthroughRtpAudioAssembler(format, 0))};
}

const LiveAudioFormat& AudioRtpAssembler::format() const
{
    return std::visit([](const auto& assembler) -> const LiveAudioFormat& { return assembler.format(); }, m_assembler);
}

std::optional<LiveAudioFrame> AudioRtpAssembler::ingest(const RtpPacket& packet, MediaTime presentationTime,
                                                        nimbra::MonotonicClock::TimePoint receivedAt) const
{
    auto frame = std::visit(
        [&](const auto& assembler) { return assembler.ingest(packet.payload, presentationTime, receivedAt); }, m_assembler);
    if (frame) {
        frame->rtpSequenceNumber = packet.sequenceNumber;
        frame->rtpTimestamp = packet.timestamp;
    }
    return frame;
}

} // namespace orlentis
