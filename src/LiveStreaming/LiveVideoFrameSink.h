#pragma once

#include "LiveStreaming/LiveVideoFrame.h"

namespace orlentis {

// The renderer that takes every assembled video frame directly from the source, in decoding order.
// Called on the source's media thread: must be thread-safe and return quickly.
class LiveVideoFrameSink {
public:
    virtual ~LiveVideoFrameSink() = default;

    virtual void receive(const LiveVideoFrame& frame) = 0;
};

} // namespace orlentis
