#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace orlentis {

enum class LiveVideoCodec { h264, h265, av1 };

// "h264", "h265" or "av1": the name logs and diagnostics print.
QString rawValue(LiveVideoCodec codec);

// Coded picture size in pixels.
struct LiveVideoDimensions {
    double width = 0;
    double height = 0;

    bool operator==(const LiveVideoDimensions&) const = default;
};

// What a video decoder needs before the first frame.
struct LiveVideoFormat {
    LiveVideoCodec codec = LiveVideoCodec::h264;
    // H.264: SPS, PPS; H.265: VPS, SPS, PPS; each a whole NAL unit with its header byte and no start
    // code or length prefix. AV1: one element, the sequence header OBU.
    std::vector<QByteArray> parameterSets;
    std::optional<LiveVideoDimensions> dimensions;
    std::int32_t timescale = 90000;

    bool operator==(const LiveVideoFormat&) const = default;
};

} // namespace orlentis
