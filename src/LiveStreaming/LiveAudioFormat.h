#pragma once

#include "LiveStreaming/LiveAudioCodec.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace orlentis {

// What an audio decoder needs. Numeric fields use 0 for "variable" or "not applicable".
struct LiveAudioFormat {
    LiveAudioCodec codec{};
    std::int64_t sampleRate = 0;
    std::int64_t channels = 0;
    std::int64_t bytesPerPacket = 0;
    std::int64_t framesPerPacket = 0;
    std::int64_t bytesPerFrame = 0;
    std::int64_t bitsPerChannel = 0;
    std::uint32_t formatFlags = 0;
    std::uint32_t profile = 0;
    std::optional<QByteArray> config{};                   // AAC: the audio specific configuration
    std::optional<std::vector<std::uint8_t>> adtsHeader{}; // AAC: an ADTS header template

    bool isRenderable() const { return codec.isRenderable(); }

    bool operator==(const LiveAudioFormat&) const = default;
};

} // namespace orlentis
