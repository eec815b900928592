#pragma once

#include "CameraVideo/VideoColor.h"
#include "LiveStreaming/LiveVideoFormat.h"

#include <QByteArray>

#include <optional>

namespace orlentis {

// What a decoder needs to start on a stream: the codec and its configuration record in the
// ISO base media form ("avcC", "hvcC" or "av1C" body, NAL length size 4), the coded size when
// known, and the colour tags the stream declares.
struct VideoFormatDescription {
    LiveVideoCodec codec = LiveVideoCodec::h264;
    QByteArray configurationRecord;
    int width = 0;
    int height = 0;
    bool fullRange = false;
    VideoColorTags colorTags;

    bool operator==(const VideoFormatDescription&) const = default;

    // H.264 from SPS and PPS; empty when either is missing or too short to be one.
    static std::optional<VideoFormatDescription> h264(const QByteArray& sps, const QByteArray& pps,
                                                      const std::optional<LiveVideoDimensions>& dimensions);
    // H.265 from VPS, SPS and PPS in that order.
    static std::optional<VideoFormatDescription> h265(const QByteArray& vps, const QByteArray& sps,
                                                      const QByteArray& pps,
                                                      const std::optional<LiveVideoDimensions>& dimensions);
    // H.264 and H.265 from a stream's parameter sets; AV1 goes through AV1DecoderSupport.
    static std::optional<VideoFormatDescription> fromParameterSets(const LiveVideoFormat& format);
};

} // namespace orlentis
