#pragma once

#include "LiveStreaming/LiveVideoFormat.h"
#include "LiveStreaming/LiveVideoFrame.h"

#include <QString>

#include <optional>
#include <vector>

namespace orlentis::test {

// A clip as a live source would deliver it: the stream's format and its access units in the
// length-prefixed (H.264, H.265) or temporal-unit (AV1) form.
struct DemuxedClip {
    LiveVideoFormat format;
    std::vector<LiveVideoFrame> frames;
};

// Reads an MP4 with libavformat into the live form.
std::optional<DemuxedClip> demux(const QString& path);

} // namespace orlentis::test
