#pragma once

#include "CameraAudio/AudioOutputBackend.h"

namespace orlentis {

// Plays through Qt Multimedia's QAudioSink on the default output device (in the multimedia module,
// opened at the first stream), in pull mode from a device that reads the queued buffers. A buffer
// counts as played once the sink has read all of it; the last queued buffer is handed back only
// when a read finds nothing more (the sink ran dry), so an empty read is what the player sees as
// an underrun.
class QtAudioOutputBackend final : public AudioOutputBackend {
public:
    // Codes beside QAudio::Error for failures before a sink exists (no output device also when
    // the module is missing).
    static constexpr int kNoOutputDevice = -1;
    static constexpr int kUnsupportedFormat = -2;
    static constexpr int kUnknownBuffer = -3;
    static constexpr int kBufferTooSmall = -4;

    std::expected<std::unique_ptr<AudioOutputStream>, int> makeOutput(const AudioStreamDescription& format,
                                                                      BufferReturned bufferReturned) override;
};

} // namespace orlentis
