#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>

namespace orlentis {

// The fields of an H.264 sequence parameter set that announce a raw stream: profile, level, the
// displayed size after cropping, the frame rate of the VUI timing information and the VUI's
// reorder depth.
struct H264SequenceParameterSet {
    std::int64_t profile = 0;
    std::int64_t level = 0;
    std::int64_t width = 1;
    std::int64_t height = 1;
    std::optional<double> frameRate;
    bool fixedFrameRate = false;
    // max_num_reorder_frames of the bitstream restriction: how many pictures a decoder holds back.
    std::optional<int> reorderedFrames;

    // `nal` is one NAL unit starting with its header byte, without start code. Nothing when it is
    // not a sequence parameter set, is cut off before the cropping information, or crops below 1 × 1.
    static std::optional<H264SequenceParameterSet> parse(QByteArrayView nal);

    // The NAL unit without its emulation prevention bytes.
    static QByteArray rawByteSequencePayload(QByteArrayView nal);

    bool operator==(const H264SequenceParameterSet&) const = default;
};

} // namespace orlentis
