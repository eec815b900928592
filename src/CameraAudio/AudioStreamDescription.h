#pragma once

#include "LiveStreaming/LiveAudioFormat.h"

#include <cstdint>

namespace orlentis {

// The encoding of an audio stream as the decoder and the output device see it.
enum class AudioFormatID : std::uint32_t {
    none = 0,
    linearPCM = 0x6C70636D,  // 'lpcm'
    aac = 0x61616320,        // 'aac '
    ac3 = 0x61632D33,        // 'ac-3'
    alaw = 0x616C6177,       // 'alaw'
    ulaw = 0x756C6177,       // 'ulaw'
    mpegAudio = 0x6D706761,  // 'mpga': layer I, II or III, read from each frame header
    mpegLayer2 = 0x2E6D7032, // '.mp2'
    amr = 0x73616D72,        // 'samr'
};

// Linear PCM flags.
inline constexpr std::uint32_t kAudioFormatFlagIsBigEndian = 1u << 1;
inline constexpr std::uint32_t kAudioFormatFlagIsSignedInteger = 1u << 2;
inline constexpr std::uint32_t kAudioFormatFlagIsPacked = 1u << 3;
inline constexpr std::uint32_t kLinearPCMFlagsSignedPacked = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;

struct AudioStreamDescription {
    double sampleRate = 0;
    AudioFormatID formatID = AudioFormatID::none;
    std::uint32_t formatFlags = 0;
    std::uint32_t bytesPerPacket = 0;
    std::uint32_t framesPerPacket = 0;
    std::uint32_t bytesPerFrame = 0;
    std::uint32_t channelsPerFrame = 0;
    std::uint32_t bitsPerChannel = 0;

    // The encoded input a format describes; `none` for codecs that cannot be decoded.
    static AudioStreamDescription encoded(const LiveAudioFormat& format);
    // Interleaved signed 16-bit little-endian PCM at the format's own rate and channel count.
    static AudioStreamDescription linearPCM(const LiveAudioFormat& format);

    bool operator==(const AudioStreamDescription&) const = default;
};

// PCM frames one packet of the format carries: `framesPerPacket` when set, else bytes per packet
// over bytes per frame (at least 1) when both are set, else 1.
std::int64_t nominalFramesPerPacket(const LiveAudioFormat& format);

} // namespace orlentis
