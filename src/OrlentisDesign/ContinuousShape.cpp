#include "OrlentisDesign/ContinuousShape.h"

#include <algorithm>

namespace orlentis {

namespace {
// Control points of a smooth corner as multiples of the radius: the curve starts 1.528 radii from
// the corner and reaches the circular part through two cubic segments.
constexpr qreal kStart = 1.52866483;
constexpr qreal kC1 = 1.08849296;
constexpr qreal kC2 = 0.86840694;
constexpr qreal kMidA = 0.63149379;
constexpr qreal kMidB = 0.07491100;
constexpr qreal kC3 = 0.37282383;
constexpr qreal kC4 = 0.16947250;
} // namespace

QPainterPath ContinuousShape::roundedRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    const qreal half = std::min(rect.width(), rect.height()) / 2;
    radius = std::max<qreal>(0, radius);
    if (radius <= 0) {
        path.addRect(rect);
        return path;
    }
    if (radius * kStart > half) {
        const qreal r = std::min(radius, half);
        path.addRoundedRect(rect, r, r);
        return path;
    }
    const qreal r = radius;
    const qreal l = rect.left(), t = rect.top(), R = rect.right(), B = rect.bottom();

    path.moveTo(l + kStart * r, t);
    // top right
    path.lineTo(R - kStart * r, t);
    path.cubicTo(R - kC1 * r, t, R - kC2 * r, t, R - kMidA * r, t + kMidB * r);
    path.cubicTo(R - kC3 * r, t + kC4 * r, R - kC4 * r, t + kC3 * r, R - kMidB * r, t + kMidA * r);
    path.cubicTo(R, t + kC2 * r, R, t + kC1 * r, R, t + kStart * r);
    // bottom right
    path.lineTo(R, B - kStart * r);
    path.cubicTo(R, B - kC1 * r, R, B - kC2 * r, R - kMidB * r, B - kMidA * r);
    path.cubicTo(R - kC4 * r, B - kC3 * r, R - kC3 * r, B - kC4 * r, R - kMidA * r, B - kMidB * r);
    path.cubicTo(R - kC2 * r, B, R - kC1 * r, B, R - kStart * r, B);
    // bottom left
    path.lineTo(l + kStart * r, B);
    path.cubicTo(l + kC1 * r, B, l + kC2 * r, B, l + kMidA * r, B - kMidB * r);
    path.cubicTo(l + kC3 * r, B - kC4 * r, l + kC4 * r, B - kC3 * r, l + kMidB * r, B - kMidA * r);
    path.cubicTo(l, B - kC2 * r, l, B - kC1 * r, l, B - kStart * r);
    // top left
    path.lineTo(l, t + kStart * r);
    path.cubicTo(l, t + kC1 * r, l, t + kC2 * r, l + kMidB * r, t + kMidA * r);
    path.cubicTo(l + kC4 * r, t + kC3 * r, l + kC3 * r, t + kC4 * r, l + kMidA * r, t + kMidB * r);
    path.cubicTo(l + kC2 * r, t, l + kC1 * r, t, l + kStart * r, t);
    path.closeSubpath();
    return path;
}

QPainterPath ContinuousShape::capsule(const QRectF& rect)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    const qreal r = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, r, r);
    return path;
}

} // namespace orlentis
