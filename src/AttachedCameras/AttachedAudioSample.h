#pragma once

#include "LiveStreaming/MediaTime.h"

#include <QByteArray>

#include <cstdint>

namespace orlentis {

enum class AttachedSampleFormat { uint8, int16, int32, float32 };

// A run of interleaved microphone samples in the microphone's own format.
struct AttachedAudioSample {
    std::int64_t sampleRate = 0;
    std::int64_t channels = 0;
    AttachedSampleFormat sampleFormat = AttachedSampleFormat::int16;
    QByteArray data;
    MediaTime presentationTime; // of the first sample frame, on the capture clock
};

} // namespace orlentis
