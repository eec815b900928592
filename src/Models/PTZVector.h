#pragma once

#include "Models/CameraOrientation.h"

namespace orlentis {

// A pan/tilt/zoom velocity, each component in -1...1 (pan right, tilt up and zoom in positive).
// `make` and every operation clamp; assigning a field stores it unchanged.
struct PTZVector {
    double pan = 0;
    double tilt = 0;
    double zoom = 0;

    // Clamps into -1...1; a component that is not finite becomes 0.
    static PTZVector make(double pan, double tilt, double zoom);
    static PTZVector zero() { return {}; }

    bool isZero() const { return pan == 0 && tilt == 0 && zoom == 0; }
    bool movesPanTilt() const { return pan != 0 || tilt != 0; }
    PTZVector scaled(double factor) const;
    // A velocity on the displayed picture, in the camera's own axes.
    PTZVector inSourceSpace(const CameraOrientation& displayedWith) const;

    bool operator==(const PTZVector&) const = default;
};

} // namespace orlentis
