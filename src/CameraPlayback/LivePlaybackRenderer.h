#pragma once

#include "LiveStreaming/LiveVideoFormat.h"
#include "LiveStreaming/LiveVideoFrame.h"

#include <QString>

namespace orlentis {

// The video side of an attached display view as the playback session drives it. Every call may
// come from any thread and returns quickly; the renderer moves work to its own queues.
class LivePlaybackRenderer {
public:
    virtual ~LivePlaybackRenderer() = default;
    virtual void configure(const LiveVideoFormat& format) = 0;
    virtual void enqueue(const LiveVideoFrame& frame) = 0;
    virtual void setPresentationSuspended(bool suspended) = 0;
    virtual void prepareForSessionEnd(const QString& reason) = 0;
};

} // namespace orlentis
