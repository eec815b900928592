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

    // The OBU that starts `obu` rewritten with its size field; empty when malformed.
    static std::optional<QByteArray> lowOverheadObu(const QByteArray& obu);
    // The unit itself when it starts with a sequence header, else the header put in front.
    static QByteArray selfContainedTemporalUnit(const QByteArray& temporalUnit, const QByteArray& sequenceHeaderObu);
    static constexpr int kSequenceHeaderObuType = 1;
    static constexpr int kTemporalDelimiterObuType = 2;
};

} // namespace orlentis
