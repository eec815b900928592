#pragma once

#include "LiveStreaming/LiveVideoFormat.h"
#include "LiveStreaming/LiveVideoFrame.h"

namespace orlentis {

// The renderer that takes every assembled video frame directly from the source, in decoding order.
// Called on the source's media thread: must be thread-safe and return quickly.
class LiveVideoFrameSink {
public:
    virtual ~LiveVideoFrameSink() = default;

    virtual void receive(const LiveVideoFrame& frame) = 0;
    // The format of the frames that follow, on the same thread before them, so a renderer can
    // decode the first key frame. The event stream still carries it for everyone else.
    virtual void receiveFormat(const LiveVideoFormat&) {}
};

} // namespace orlentis
