#pragma once

#include "AttachedCameras/AttachedCaptureDeviceFormat.h"
#include "LiveStreaming/MediaTime.h"

#include <QByteArray>

#include <cstdint>

namespace orlentis {

// One raw picture from a capture device. Planar layouts are stored plane after plane, each row
// `bytesPerLine` bytes (for NV12 and YUV 4:2:0 the chroma rows follow the same stride rule as
// the luma rows: `bytesPerLine` and `bytesPerLine / 2`).
struct AttachedVideoSample {
    AttachedPixelFormat pixelFormat = AttachedPixelFormat::other;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t bytesPerLine = 0; // of the first plane; 0 for MJPEG
    QByteArray data;
    MediaTime presentationTime; // on the capture clock
    MediaTime duration;         // invalid when unknown
};

} // namespace orlentis
