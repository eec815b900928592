#pragma once

#include <QPointF>
#include <QSizeF>

namespace orlentis {

// The committed digital zoom of one video view: `scale` 1...8 and the pan `offset` of the scaled
// picture from the view centre (x right, y down). Never saved; identity is scale 1, no offset.
struct CameraImageTransform {
    static constexpr double kMaximumScale = 8;

    double scale = 1;
    QPointF offset;

    static CameraImageTransform identity() { return {}; }
    bool operator==(const CameraImageTransform&) const = default;
};

// A zoom gesture in progress: the pinch factor since its start, where it started (fractions of
// the view) and the drag translation.
struct CameraImageGestureChange {
    double magnification = 1;
    QPointF anchor{0.5, 0.5};
    QPointF translation;

    bool operator==(const CameraImageGestureChange&) const = default;
};

// The transform to show or commit for a gesture over the committed one, in a view of `size`
// showing a picture of `aspectRatio` fitted inside it: the scale held to 1...8, the point under
// the pinch start kept in place, the offset held so the picture never leaves a gap it need not.
CameraImageTransform resolvedTransform(const CameraImageTransform& committed, const CameraImageGestureChange& change,
                                       QSizeF size, double aspectRatio);

} // namespace orlentis
