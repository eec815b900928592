#pragma once

#include "AttachedCameras/AttachedMicrophone.h"
#include "CameraAudio/AudioOutputBackend.h"

#include <expected>
#include <functional>
#include <memory>
#include <string>

class QObject;

namespace orlentis {

// Qt Multimedia's part of the application, the sound server's output and input devices, in a
// module of its own opened when first used: Qt Multimedia and the dozen libraries it loads (the
// sound server's client, audio codecs) then cost nothing at the start of every program and window
// that plays no sound. The module ships beside the executables (lib/orlentis, next to bin).
struct MultimediaModule {
    // Both sides are built together; a module of another build is refused rather than misread.
    static constexpr int kVersion = 1;
    int version = kVersion;

    // A stream on the default output device, or the error QtAudioOutputBackend documents.
    std::expected<std::unique_ptr<AudioOutputStream>, int> (*makeAudioOutput)(
        const AudioStreamDescription& format, AudioOutputBackend::BufferReturned bufferReturned) = nullptr;
    // The system's default microphone; null when there is none.
    std::shared_ptr<AttachedMicrophone> (*defaultMicrophone)() = nullptr;
    // Whether the system has an audio output device now.
    bool (*hasAudioOutput)() = nullptr;
    // Calls `changed` on `owner`'s thread each time the list of output devices changes, for as
    // long as `owner` lives.
    void (*watchAudioOutputs)(QObject* owner, std::function<void()> changed) = nullptr;

    // The module, opened on the first call; null when it is missing or of another build (logged
    // once): the application then has no sound devices.
    static const MultimediaModule* shared();
    // The module at `path`, as shared() opens it beside the executable; null (logged) when the file
    // cannot be opened or is not a module of this build.
    static const MultimediaModule* open(const std::string& path);
};

} // namespace orlentis

// The module's one entry point.
extern "C" const orlentis::MultimediaModule* orlentisMultimediaModule();
