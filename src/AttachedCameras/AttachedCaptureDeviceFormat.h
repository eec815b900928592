#pragma once

#include <cstdint>
#include <vector>

namespace orlentis {

// Pixel layouts the attached-camera path can capture and convert. `other` stands for anything else
// a device offers (compressed streams, Bayer, ...): listed, never chosen.
enum class AttachedPixelFormat {
    nv12,    // 8-bit luma plane + interleaved CbCr plane, 4:2:0
    bgra,    // 32-bit B, G, R, A bytes
    yuyv,    // packed 4:2:2, what every UVC camera offers
    mjpeg,   // one JPEG picture per frame, what UVC cameras offer at large sizes
    yuv420p, // three planes, 4:2:0
    other,
};

// An inclusive range of frame rates in frames per second; a discrete rate has minimum == maximum.
struct AttachedFrameRateRange {
    double minimum = 0;
    double maximum = 0;

    bool contains(double rate) const { return minimum <= rate && rate <= maximum; }
    bool operator==(const AttachedFrameRateRange&) const = default;
};

// One capture format as the device enumerates it: a pixel layout at one size.
struct AttachedCaptureDeviceFormat {
    AttachedPixelFormat pixelFormat = AttachedPixelFormat::other;
    std::uint32_t fourcc = 0; // the device's own code for the layout
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<AttachedFrameRateRange> frameRateRanges;

    bool operator==(const AttachedCaptureDeviceFormat&) const = default;
};

} // namespace orlentis
