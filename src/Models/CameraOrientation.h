#pragma once

#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QPointF>
#include <QSizeF>

namespace orlentis {

// The six-number 2-D affine form: (x, y) maps to (a·x + c·y + tx, b·x + d·y + ty), the same
// layout as QTransform(m11 = a, m12 = b, m21 = c, m22 = d, dx = tx, dy = ty).
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    bool operator==(const AffineTransform&) const = default;
};

// How a camera's picture is turned (clockwise quarter turns) and then mirrored in the display's
// axes. `quarterTurns` stays in 0...3: the named constructor and the decoder reduce it modulo 4.
struct CameraOrientation {
    int quarterTurns = 0;
    bool isFlippedHorizontally = false;
    bool isFlippedVertically = false;

    static CameraOrientation make(int quarterTurns, bool isFlippedHorizontally = false, bool isFlippedVertically = false);
    static CameraOrientation identity() { return {}; }

    bool swapsDimensions() const { return (quarterTurns & 1) != 0; }
    // The displayed picture turned one more quarter clockwise.
    CameraOrientation rotatedClockwise() const;
    CameraOrientation flippedHorizontally() const;
    CameraOrientation flippedVertically() const;
    QSizeF applying(QSizeF size) const;
    // The displayed width-to-height ratio; a ratio that is not positive and finite counts as 16/9.
    double aspectRatio(double ratio) const;
    // Exact (entries 0 and ±1): the turn followed by the mirroring, about the origin.
    AffineTransform affineTransform(bool yAxisDown) const;
    // A direction on the displayed picture (y down) in the camera picture's own axes.
    QPointF sourceVector(QPointF displayed) const;

    QJsonObject toJson() const;
    static nimbra::json::Decoded<CameraOrientation> fromJson(const QJsonObject& object);

    bool operator==(const CameraOrientation&) const = default;
};

} // namespace orlentis
