#pragma once

#include "LiveStreaming/LiveVideoFormat.h"
#include "LiveStreaming/MediaTime.h"
#include "NimbraCore/Clock.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace orlentis {

// One encoded video access unit. H.264/H.265: NAL units each preceded by a 4-byte big-endian
// length; AV1: the OBUs of one temporal unit.
struct LiveVideoFrame {
    LiveVideoCodec codec = LiveVideoCodec::h264;
    QByteArray accessUnit;
    MediaTime presentationTime;
    bool isKeyFrame = false;
    nimbra::MonotonicClock::TimePoint receivedAt{};
    std::optional<std::uint32_t> rtpTimestamp;
};

} // namespace orlentis
