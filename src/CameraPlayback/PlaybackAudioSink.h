#pragma once

#include "CameraAudio/LiveAudioPlaybackSink.h"
#include "LiveStreaming/LiveAudioFormat.h"
#include "LiveStreaming/LiveAudioFrame.h"
#include "Models/OrlentisError.h"

#include <QString>

#include <expected>
#include <functional>
#include <memory>

namespace orlentis {

// What the playback audio output needs of an audio playback sink.
class PlaybackAudioSink {
public:
    using EventHandler = std::function<void(const LiveAudioPlaybackSinkEvent&)>;

    virtual ~PlaybackAudioSink() = default;
    virtual void setEventHandler(EventHandler handler) = 0;
    virtual std::expected<void, OrlentisError> configure(const LiveAudioFormat& format) = 0;
    virtual void enqueue(const LiveAudioFrame& frame) = 0;
    virtual void setVolume(float volume) = 0;
    virtual void stop(const QString& reason) = 0;
    virtual QString diagnostics() = 0;
    virtual bool needsRecovery() = 0;

    // A LiveAudioPlaybackSink with the playback jitter settings on the default audio device.
    static std::shared_ptr<PlaybackAudioSink> makeDefault();
};

// A held permission of the application audio session to play.
class PlaybackAudioLease {
public:
    virtual ~PlaybackAudioLease() = default;
    virtual bool allowsPlayback() const = 0;
    virtual void release() = 0;
};

} // namespace orlentis
