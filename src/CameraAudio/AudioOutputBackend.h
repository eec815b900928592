#pragma once

#include "CameraAudio/AudioStreamDescription.h"

#include <QByteArrayView>

#include <expected>
#include <functional>
#include <memory>

namespace orlentis {

// One output stream on an audio device, in the shape the queue player drives: a fixed pool of
// buffers that are filled, queued, played back to back and handed back one by one once played.
// Statuses are 0 for success, else the backend's error code.
class AudioOutputStream {
public:
    using BufferID = int;

    virtual ~AudioOutputStream() = default;

    virtual std::expected<BufferID, int> allocateBuffer(qsizetype capacity) = 0;
    // Copies `data` into the buffer and queues it behind the others.
    virtual int enqueue(BufferID buffer, QByteArrayView data) = 0;
    // Gain from 0.0 to 1.0.
    virtual int setVolume(float volume) = 0;
    // Starts, or resumes after pause(), as soon as possible.
    virtual int start() = 0;
    virtual void pause() = 0;
    // Stops at once; no buffer is handed back after it returns.
    virtual void stop() = 0;
};

class AudioOutputBackend {
public:
    // Called from the backend's own thread for every played buffer; it must only hand the
    // buffer over to the owner's queue.
    using BufferReturned = std::function<void(AudioOutputStream::BufferID)>;

    virtual ~AudioOutputBackend() = default;

    // A stream on the default output device for interleaved PCM of the given description.
    virtual std::expected<std::unique_ptr<AudioOutputStream>, int> makeOutput(const AudioStreamDescription& format,
                                                                              BufferReturned bufferReturned) = 0;
};

} // namespace orlentis
