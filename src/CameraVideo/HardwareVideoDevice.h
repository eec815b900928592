#pragma once

struct AVBufferRef;

namespace orlentis {

// The process's VAAPI device, opened once on first use. Machines without a usable GPU driver
// have none, and every decoder then runs in software.
class HardwareVideoDevice {
public:
    // A new reference the caller owns (av_buffer_unref), or null without a device.
    static AVBufferRef* newReference();
    static bool isAvailable();
};

} // namespace orlentis
