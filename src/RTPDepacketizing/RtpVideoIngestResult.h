#pragma once

#include "LiveStreaming/LiveVideoFormat.h"
#include "LiveStreaming/LiveVideoFrame.h"

#include <optional>

namespace orlentis {

// What a video depacketizer gives for one packet once its format is known: the format (owned by
// the depacketizer, valid until its next packet; compare it with the one announced last) and the
// access unit the packet finished, if any.
struct RtpVideoIngestResult {
    const LiveVideoFormat* format = nullptr;
    std::optional<LiveVideoFrame> frame;
};

} // namespace orlentis
