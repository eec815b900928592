#pragma once

#include "CameraVideo/VideoFormatDescription.h"
#include "LiveStreaming/LiveVideoFormat.h"

#include <QByteArray>

#include <optional>

namespace orlentis {

// AV1 specifics of the decoders: whether the GPU decodes AV1, the stream's description built
// from its sequence header, and a per-configuration answer to whether the hardware path can
// take a stream (otherwise dav1d decodes it).
class AV1DecoderSupport {
public:
    AV1DecoderSupport() = delete;

    // Computed once per process.
    static bool hardwareDecodingAvailable();
    static std::optional<VideoFormatDescription> formatDescription(const LiveVideoFormat& format);
    // Cached for the process by the first four bytes of the "av1C" record (profile, level,
    // tier, bit depth, monochrome, subsampling).
    static bool hardwareCanDecode(const VideoFormatDescription& description);

};

} // namespace orlentis
