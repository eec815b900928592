#pragma once

#include "LiveStreaming/LiveAudioFormat.h"
#include "LiveStreaming/MediaTime.h"
#include "NimbraCore/Clock.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace orlentis {

// A run of audio packets that belong together, in decoding order.
struct LiveAudioFrame {
    LiveAudioFormat format;
    // One element per encoded packet (the AAC access units of one RTP packet), or one element
    // holding one compressed packet or a run of linear samples.
    std::vector<QByteArray> samples;
    MediaTime presentationTime;
    // RTP sources: the duration of one sample in the sense of `sampleCount`, invalid when unknown.
    MediaTime duration;
    std::int64_t sampleCount = 0;
    nimbra::MonotonicClock::TimePoint receivedAt{};
    std::optional<std::uint16_t> rtpSequenceNumber;
    std::optional<std::uint32_t> rtpTimestamp;
};

} // namespace orlentis
