#include "OrlentisPlayback/CameraImageTransform.h"

#include <algorithm>
#include <cmath>

namespace orlentis {

CameraImageTransform resolvedTransform(const CameraImageTransform& committed, const CameraImageGestureChange& change,
                                       QSizeF size, double aspectRatio)
{
    const double width = size.width();
    const double height = size.height();
    if (!(width > 0) || !(height > 0) || !std::isfinite(aspectRatio) || !(aspectRatio > 0))
        return CameraImageTransform::identity();
    const double committedScale = std::isfinite(committed.scale) && committed.scale >= 1 ? committed.scale : 1;
    const double magnification = std::isfinite(change.magnification) ? change.magnification : 1;
    const double scale = std::min(std::max(magnification * committedScale, 1.0), CameraImageTransform::kMaximumScale);
    const double share = scale / committedScale;
    const double fittedWidth = std::min(height * aspectRatio, width);
    const double fittedHeight = fittedWidth / aspectRatio;
    const double limitX = std::max((fittedWidth * scale - width) / 2, 0.0);
    const double limitY = std::max((fittedHeight * scale - height) / 2, 0.0);
    const auto finite = [](double value) { return std::isfinite(value) ? value : 0.0; };
    const double rawX = finite(change.translation.x()) + (1 - share) * width * (finite(change.anchor.x()) - 0.5)
        + finite(committed.offset.x()) * share;
    const double rawY = finite(change.translation.y()) + (1 - share) * height * (finite(change.anchor.y()) - 0.5)
        + finite(committed.offset.y()) * share;
    return {scale, QPointF(std::clamp(rawX, -limitX, limitX), std::clamp(rawY, -limitY, limitY))};
}

} // namespace orlentis
