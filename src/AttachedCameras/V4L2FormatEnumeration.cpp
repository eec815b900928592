#include "AttachedCameras/V4L2FormatEnumeration.h"

namespace orlentis {

AttachedPixelFormat V4L2FormatEnumeration::pixelFormat(std::uint32_t code)
{
    switch (code) {
    case fourcc('N', 'V', '1', '2'):
        return AttachedPixelFormat::nv12;
    case fourcc('A', 'R', '2', '4'): // B, G, R, A in memory
    case fourcc('X', 'R', '2', '4'):
    case fourcc('B', 'G', 'R', '4'):
        return AttachedPixelFormat::bgra;
    case fourcc('Y', 'U', 'Y', 'V'):
        return AttachedPixelFormat::yuyv;
    case fourcc('M', 'J', 'P', 'G'):
    case fourcc('J', 'P', 'E', 'G'):
        return AttachedPixelFormat::mjpeg;
    case fourcc('Y', 'U', '1', '2'):
        return AttachedPixelFormat::yuv420p;
    default:
        return AttachedPixelFormat::other;
    }
}

std::vector<AttachedCaptureDeviceFormat> V4L2FormatEnumeration::captureFormats() const
{
    std::vector<AttachedCaptureDeviceFormat> formats;
    formats.reserve(entries.size());
    for (const Entry& entry : entries) {
        AttachedCaptureDeviceFormat format;
        format.pixelFormat = pixelFormat(entry.fourcc);
        format.fourcc = entry.fourcc;
        format.width = entry.width;
        format.height = entry.height;
        for (const Interval& interval : entry.intervals) {
            if (interval.minimumNumerator == 0 || interval.minimumDenominator == 0 || interval.maximumNumerator == 0
                || interval.maximumDenominator == 0)
                continue;
            // The longest interval is the lowest rate.
            format.frameRateRanges.push_back(
                {double(interval.maximumDenominator) / interval.maximumNumerator,
                 double(interval.minimumDenominator) / interval.minimumNumerator});
        }
        formats.push_back(std::move(format));
    }
    return formats;
}

} // namespace orlentis
