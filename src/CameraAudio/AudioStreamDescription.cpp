#include "CameraAudio/AudioStreamDescription.h"

#include <algorithm>

namespace orlentis {

namespace {

std::uint32_t clampedField(std::int64_t value, std::int64_t minimum)
{
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, minimum, UINT32_MAX));
}

} // namespace

AudioStreamDescription AudioStreamDescription::encoded(const LiveAudioFormat& format)
{
    using Kind = LiveAudioCodec::Kind;
    AudioStreamDescription description;
    description.sampleRate = static_cast<double>(format.sampleRate);
    description.channelsPerFrame = clampedField(format.channels, 1);
    description.bitsPerChannel = clampedField(format.bitsPerChannel, 0);

    // PCM-like codecs have fixed-size packets (at least one byte); the compressed ones vary.
    auto fixedSize = [&](AudioFormatID id, std::uint32_t flags) {
        description.formatID = id;
        description.formatFlags = flags;
        description.bytesPerPacket = clampedField(format.bytesPerPacket, 1);
        description.framesPerPacket = clampedField(format.framesPerPacket, 1);
        description.bytesPerFrame = clampedField(format.bytesPerFrame, 1);
    };
    auto variableSize = [&](AudioFormatID id) {
        description.formatID = id;
        description.formatFlags = format.formatFlags;
        description.bytesPerPacket = clampedField(format.bytesPerPacket, 0);
        description.framesPerPacket = clampedField(format.framesPerPacket, 1);
        description.bytesPerFrame = clampedField(format.bytesPerFrame, 0);
    };

    switch (format.codec.kind) {
    case Kind::hpcm: fixedSize(AudioFormatID::linearPCM, kLinearPCMFlagsSignedPacked); break;
    case Kind::l16: fixedSize(AudioFormatID::linearPCM, kLinearPCMFlagsSignedPacked | kAudioFormatFlagIsBigEndian); break;
    case Kind::alaw: fixedSize(AudioFormatID::alaw, format.formatFlags); break;
    case Kind::ulaw: fixedSize(AudioFormatID::ulaw, format.formatFlags); break;
    case Kind::aac: variableSize(AudioFormatID::aac); break;
    case Kind::ac3: variableSize(AudioFormatID::ac3); break;
    case Kind::mpa: variableSize(AudioFormatID::mpegAudio); break;
    case Kind::mp2: variableSize(AudioFormatID::mpegLayer2); break;
    case Kind::amr: variableSize(AudioFormatID::amr); break;
    case Kind::g726:
    case Kind::g7221:
    case Kind::unknown:
        return AudioStreamDescription{description.sampleRate, AudioFormatID::none, 0, 0, 0, 0,
                                      description.channelsPerFrame, description.bitsPerChannel};
    }
    return description;
}

AudioStreamDescription AudioStreamDescription::linearPCM(const LiveAudioFormat& format)
{
    const std::uint32_t channels = clampedField(format.channels, 1);
    AudioStreamDescription description;
    description.sampleRate = static_cast<double>(format.sampleRate);
    description.formatID = AudioFormatID::linearPCM;
    description.formatFlags = kLinearPCMFlagsSignedPacked;
    description.channelsPerFrame = channels;
    description.bitsPerChannel = 16;
    description.bytesPerFrame = 2 * channels;
    description.bytesPerPacket = 2 * channels;
    description.framesPerPacket = 1;
    return description;
}

std::int64_t nominalFramesPerPacket(const LiveAudioFormat& format)
{
    if (format.framesPerPacket > 0)
        return format.framesPerPacket;
    if (format.bytesPerFrame > 0 && format.bytesPerPacket > 0)
        return std::max<std::int64_t>(format.bytesPerPacket / format.bytesPerFrame, 1);
    return 1;
}

} // namespace orlentis
