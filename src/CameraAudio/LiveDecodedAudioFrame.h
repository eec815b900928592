#pragma once

#include "CameraAudio/AudioStreamDescription.h"
#include "LiveStreaming/MediaTime.h"
#include "NimbraCore/Clock.h"

#include <QByteArray>

#include <cstdint>

namespace orlentis {

// Interleaved signed 16-bit PCM from one decoded `LiveAudioFrame`.
struct LiveDecodedAudioFrame {
    AudioStreamDescription format;
    QByteArray data; // exactly frameCount × format.bytesPerFrame bytes
    std::uint32_t frameCount = 0;
    MediaTime presentationTime;
    MediaTime duration; // frameCount over the output sample rate
    nimbra::MonotonicClock::TimePoint receivedAt{};

    bool operator==(const LiveDecodedAudioFrame&) const = default;
};

} // namespace orlentis
