#pragma once

#include "CameraVideo/PixelBuffer.h"
#include "CameraVideo/VideoFormatDescription.h"
#include "LiveStreaming/LiveVideoFormat.h"
#include "LiveStreaming/LiveVideoFrame.h"

#include <QByteArray>

#include <optional>

namespace orlentis {

// One key frame to JPEG, decoded by a throw-away decoder of its own (libavcodec, or dav1d for
// AV1 the GPU cannot take) so it never disturbs a playing stream. Synchronous; any failure
// gives no bytes.
class VideoSnapshotEncoder {
public:
    VideoSnapshotEncoder() = delete;

    // Scaled to at most `maximumDimension` on the longer side (never enlarged), quality 0.78;
    // without a maximum, full size at quality 0.92.
    static std::optional<QByteArray> jpeg(const LiveVideoFrame& frame, const LiveVideoFormat& format,
                                          std::optional<double> maximumDimension);
    static std::optional<QByteArray> jpeg(const PixelBuffer& pixelBuffer, std::optional<double> maximumDimension);
    static std::optional<VideoFormatDescription> formatDescription(const LiveVideoFormat& format);

    // The size a picture is encoded at for the given maximum dimension.
    static QSize scaledSize(QSize picture, std::optional<double> maximumDimension);
};

} // namespace orlentis
