#include "CameraVideo/VideoPictureLimits.h"

namespace orlentis {

bool VideoPictureLimits::allows(std::int64_t width, std::int64_t height)
{
    return width >= 0 && height >= 0 && width <= kMaximumDimension && height <= kMaximumDimension
        && width * height <= kMaximumPixels;
}

QString VideoPictureLimits::exceededMessage()
{
    return QStringLiteral("The camera sends pictures larger than %1 × %1 pixels or %2 megapixels, which cannot be shown.")
        .arg(kMaximumDimension)
        .arg(kMaximumPixels / 1'000'000);
}

} // namespace orlentis
