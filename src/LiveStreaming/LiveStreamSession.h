#pragma once

#include "LiveStreaming/LiveEventStream.h"
#include "LiveStreaming/LiveMediaCaptureSink.h"
#include "LiveStreaming/LiveStreamReception.h"
#include "LiveStreaming/LiveVideoFrameSink.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace orlentis {

// A live media source: the RTSP session, the attached camera, the raw H.264 session.
//
// The consumer reads `events()` once, before or right after `start()`, and iterates it in one
// coroutine. The stream ends after a `failed` status, at the end of `stop()`, or after
// `cancelImmediately()`. `start()` and `stop()` never fail: failures arrive as a `failed` status.
class LiveStreamSession {
public:
    virtual ~LiveStreamSession() = default;

    // The same stream for the life of the source; it has one consumer.
    virtual std::shared_ptr<LiveEventStream> events() const = 0;
    virtual QCoro::Task<> start() = 0;
    virtual QCoro::Task<> stop() = 0;

    // From any thread; returns at once and never waits on the network or a device. A source that
    // does not override it cannot be cancelled early.
    virtual void cancelImmediately(const QString& reason) { (void)reason; }
    // Attach or (with nullptr) detach a sink; any thread, effective from the next payload. A source
    // that does not override these ignores sinks.
    virtual void setCaptureSink(std::shared_ptr<LiveMediaCaptureSink> sink) { (void)sink; }
    virtual void setVideoSink(std::shared_ptr<LiveVideoFrameSink> sink) { (void)sink; }
    // Any thread: what the source measured of its video's arrival, where it can see packets.
    virtual std::optional<LiveStreamReception> reception() const { return std::nullopt; }
};

} // namespace orlentis
