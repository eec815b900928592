#include "Models/PTZVector.h"

#include <algorithm>
#include <cmath>

namespace orlentis {

namespace {

double clampedComponent(double value)
{
    return std::isfinite(value) ? std::clamp(value, -1.0, 1.0) : 0.0;
}

double snapped(double value)
{
    return std::fabs(value) < 1e-9 ? 0.0 : value;
}

} // namespace

PTZVector PTZVector::make(double pan, double tilt, double zoom)
{
    return {clampedComponent(pan), clampedComponent(tilt), clampedComponent(zoom)};
}

PTZVector PTZVector::scaled(double factor) const
{
    return make(pan * factor, tilt * factor, zoom * factor);
}

PTZVector PTZVector::inSourceSpace(const CameraOrientation& displayedWith) const
{
    // Tilt up is negative y on a y-down picture.
    const QPointF source = displayedWith.sourceVector(QPointF(pan, -tilt));
    return make(snapped(source.x()), snapped(-source.y()), zoom);
}

} // namespace orlentis
