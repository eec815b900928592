#pragma once

#include <QPainterPath>
#include <QRectF>

namespace orlentis {

// Rounded outlines with continuous (curvature-smooth) corners, the corner style of every card,
// tile and capsule of the design kit.
class ContinuousShape {
public:
    ContinuousShape() = delete;

    // A rounded rectangle whose corners blend into the sides without a kink. When the rectangle is
    // too small for the smooth corner, it falls back to circular corners of at most half its side.
    static QPainterPath roundedRect(const QRectF& rect, qreal radius);
    // A capsule: fully rounded ends along the shorter side.
    static QPainterPath capsule(const QRectF& rect);
};

} // namespace orlentis
