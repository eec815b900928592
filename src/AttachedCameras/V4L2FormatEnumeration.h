#pragma once

#include "AttachedCameras/AttachedCaptureDeviceFormat.h"

#include <cstdint>
#include <vector>

namespace orlentis {

// What a V4L2 capture node reports through VIDIOC_ENUM_FMT, VIDIOC_ENUM_FRAMESIZES and
// VIDIOC_ENUM_FRAMEINTERVALS, flattened to one entry per pixel format and size, in enumeration
// order. Kept apart from the ioctl calls so that recorded lists of real cameras can be replayed.
struct V4L2FormatEnumeration {
    // A frame interval in seconds as a fraction; stepwise and continuous intervals give the
    // shortest and longest, a discrete one the same value twice.
    struct Interval {
        std::uint32_t minimumNumerator = 0;
        std::uint32_t minimumDenominator = 0;
        std::uint32_t maximumNumerator = 0;
        std::uint32_t maximumDenominator = 0;

        static Interval discrete(std::uint32_t numerator, std::uint32_t denominator)
        {
            return {numerator, denominator, numerator, denominator};
        }
    };
    struct Entry {
        std::uint32_t fourcc = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::vector<Interval> intervals;
    };

    std::vector<Entry> entries;

    // The capture formats with frame-rate ranges; intervals with a zero term are skipped.
    std::vector<AttachedCaptureDeviceFormat> captureFormats() const;

    static AttachedPixelFormat pixelFormat(std::uint32_t fourcc);
    static constexpr std::uint32_t fourcc(char a, char b, char c, char d)
    {
        return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 | std::uint32_t(std::uint8_t(c)) << 16
               | std::uint32_t(std::uint8_t(d)) << 24;
    }
};

} // namespace orlentis
