#pragma once

#include "AttachedCameras/AttachedCaptureDeviceFormat.h"
#include "AttachedCameras/AttachedVideoSample.h"
#include "Models/OrlentisError.h"

#include <QString>

#include <expected>
#include <functional>
#include <vector>

namespace orlentis {

// Why a running capture ended without being asked to.
struct AttachedCaptureEnd {
    enum class Kind { disconnected, runtimeError };

    Kind kind = Kind::runtimeError;
    QString message; // runtimeError: a user-facing sentence when the device gave one
};

// A video capture device attached to this computer (a V4L2 node, or the synthetic test camera).
// Sample times are on the capture clock: the monotonic clock in microseconds, shared with the
// microphone so that the two can be lined up.
class AttachedCaptureDevice {
public:
    using SampleHandler = std::function<void(AttachedVideoSample)>;
    using EndHandler = std::function<void(AttachedCaptureEnd)>;

    virtual ~AttachedCaptureDevice() = default;

    // Stable across reboots and replugging (the /dev/v4l/by-id name for V4L2 devices).
    virtual QString uniqueID() const = 0;
    virtual QString localizedName() const = 0;
    virtual bool isConnected() const = 0;
    // In the device's own order.
    virtual std::vector<AttachedCaptureDeviceFormat> formats() const = 0;

    // Opens the device in `format` at `frameRate` and delivers samples on a capture thread of the
    // device until stopCapture(). `onEnd` is called at most once, from that thread, when the
    // capture ends by itself. Fails with a user-facing error when the device refuses.
    virtual std::expected<void, OrlentisError> startCapture(const AttachedCaptureDeviceFormat& format, int frameRate,
                                                            SampleHandler onSample, EndHandler onEnd) = 0;
    // Stops and closes the device; no handler runs once it has returned. Harmless when not running.
    virtual void stopCapture() = 0;
};

} // namespace orlentis
