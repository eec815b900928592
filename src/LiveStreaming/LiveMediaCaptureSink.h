#pragma once

#include "LiveStreaming/LiveStreamEvent.h"

#include <QString>

namespace orlentis {

// A recorder or snapshotter attached to a running source. Called synchronously on the source's
// media thread: implementations must be thread-safe and return quickly.
class LiveMediaCaptureSink {
public:
    virtual ~LiveMediaCaptureSink() = default;

    // Every payload the source delivers while attached, before it goes anywhere else.
    virtual void receive(const LiveStreamEvent::Payload& payload) = 0;
    // The stream can no longer be recorded as one continuous piece.
    virtual void interrupted(const QString& reason) = 0;
};

} // namespace orlentis
