#include "Models/CameraOrientation.h"

#include "NimbraCore/JsonFieldReader.h"

#include <cmath>
#include <cstdint>

namespace orlentis {

namespace {

// Clean zero for components that are only rounding noise (and for -0).
double snappedNearZero(double value)
{
    return std::fabs(value) < 1e-9 ? 0.0 : value;
}

} // namespace

CameraOrientation CameraOrientation::make(int quarterTurns, bool isFlippedHorizontally, bool isFlippedVertically)
{
    // The two low bits are the non-negative remainder modulo 4, also for negative turns.
    return {quarterTurns & 3, isFlippedHorizontally, isFlippedVertically};
}

CameraOrientation CameraOrientation::rotatedClockwise() const
{
    // Turning after a flip equals flipping the other axis after the turn.
    return make(quarterTurns + 1, isFlippedVertically, isFlippedHorizontally);
}

CameraOrientation CameraOrientation::flippedHorizontally() const
{
    return {quarterTurns, !isFlippedHorizontally, isFlippedVertically};
}

CameraOrientation CameraOrientation::flippedVertically() const
{
    return {quarterTurns, isFlippedHorizontally, !isFlippedVertically};
}

QSizeF CameraOrientation::applying(QSizeF size) const
{
    return swapsDimensions() ? size.transposed() : size;
}

double CameraOrientation::aspectRatio(double ratio) const
{
    const double value = ratio > 0 && std::isfinite(ratio) ? ratio : 16.0 / 9.0;
    return swapsDimensions() ? 1.0 / value : value;
}

AffineTransform CameraOrientation::affineTransform(bool yAxisDown) const
{
    static constexpr double kCos[] = {1, 0, -1, 0};
    static constexpr double kSin[] = {0, 1, 0, -1};
    const int q = quarterTurns & 3;
    const double cos = kCos[q];
    const double sin = yAxisDown ? kSin[q] : -kSin[q];
    const double sx = isFlippedHorizontally ? -1 : 1;
    const double sy = isFlippedVertically ? -1 : 1;
    return {snappedNearZero(sx * cos), snappedNearZero(sy * sin), snappedNearZero(-sx * sin), snappedNearZero(sy * cos), 0, 0};
}

QPointF CameraOrientation::sourceVector(QPointF displayed) const
{
    // A signed permutation matrix is orthogonal: its inverse is its transpose.
    const AffineTransform m = affineTransform(true);
    return {snappedNearZero(m.a * displayed.x() + m.b * displayed.y()), snappedNearZero(m.c * displayed.x() + m.d * displayed.y())};
}

QJsonObject CameraOrientation::toJson() const
{
    return QJsonObject{{QStringLiteral("quarterTurns"), quarterTurns},
                       {QStringLiteral("isFlippedHorizontally"), isFlippedHorizontally},
                       {QStringLiteral("isFlippedVertically"), isFlippedVertically}};
}

nimbra::json::Decoded<CameraOrientation> CameraOrientation::fromJson(const QJsonObject& object)
{
    std::int64_t turns = 0;
    CameraOrientation orientation;
    nimbra::json::FieldReader reader(object);
    reader.defaulted(u"quarterTurns", turns);
    reader.defaulted(u"isFlippedHorizontally", orientation.isFlippedHorizontally);
    reader.defaulted(u"isFlippedVertically", orientation.isFlippedVertically);
    orientation.quarterTurns = static_cast<int>(turns & 3);
    return reader.finish(orientation);
}

} // namespace orlentis
