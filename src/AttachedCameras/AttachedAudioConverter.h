#pragma once

#include "AttachedCameras/AttachedAudioSample.h"
#include "LiveStreaming/LiveAudioFrame.h"
#include "Models/OrlentisError.h"

#include <expected>

namespace orlentis {

// Turns a run of microphone samples into one frame of interleaved signed 16-bit PCM at the
// microphone's rate, keeping at most the first two channels.
class AttachedAudioConverter {
public:
    static constexpr std::int64_t kMaximumChannels = 2;

    std::expected<LiveAudioFrame, OrlentisError> convert(const AttachedAudioSample& sample, MediaTime presentationTime) const;
};

} // namespace orlentis
