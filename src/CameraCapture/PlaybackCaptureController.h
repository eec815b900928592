#pragma once

#include "LiveStreaming/LiveMediaCaptureSink.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace orlentis {

// The per-camera recorder and full-resolution snapshotter as playback drives it: a capture sink
// per session, told when its stream ends. Main thread only.
class PlaybackCaptureController {
public:
    virtual ~PlaybackCaptureController() = default;
    // The sink the next session hands its media to; none when nothing records.
    virtual std::shared_ptr<LiveMediaCaptureSink> beginStream() = 0;
    // The stream ended: a running recording is closed with the reason.
    virtual void endStream(const QString& reason) = 0;
    // Completes when any running capture has finished writing.
    virtual QCoro::Task<> stopAndWait() = 0;
    virtual void stopForBackground() = 0;
    virtual void resumeFromBackground() = 0;

    // Records nothing: stands in until captures are available.
    static std::shared_ptr<PlaybackCaptureController> makeInactive();
};

} // namespace orlentis
