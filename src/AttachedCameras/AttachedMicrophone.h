#pragma once

#include "AttachedCameras/AttachedAudioSample.h"
#include "Models/OrlentisError.h"

#include <expected>
#include <functional>

namespace orlentis {

// The computer's default microphone. Sample times are on the capture clock (see
// AttachedCaptureDevice).
class AttachedMicrophone {
public:
    using SampleHandler = std::function<void(AttachedAudioSample)>;

    virtual ~AttachedMicrophone() = default;

    // Delivers samples from a thread of the microphone until stop(); fails with a user-facing error.
    virtual std::expected<void, OrlentisError> start(SampleHandler onSample) = 0;
    // No handler runs once it has returned. Harmless when not running.
    virtual void stop() = 0;
};

} // namespace orlentis
