#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QUuid>

namespace orlentis {

enum class CameraMosaicPrimaryAxis { horizontal, vertical };

// One tile to place: its picture's shown width over height and, in custom mode, its span in columns.
struct CameraMosaicLayoutItem {
    QUuid id;
    double aspectRatio = 16.0 / 9.0;
    int tileScale = 1;

    bool operator==(const CameraMosaicLayoutItem&) const = default;
};

// One placed tile, in content coordinates (origin top-left, y down, points).
struct CameraMosaicTileFrame {
    QUuid id;
    QRectF frame;

    bool operator==(const CameraMosaicTileFrame&) const = default;
};

struct CameraMosaicLayoutResult {
    QSizeF contentSize;
    QList<CameraMosaicTileFrame> frames;
    CameraMosaicPrimaryAxis primaryAxis = CameraMosaicPrimaryAxis::horizontal;
    int effectiveGroupScale = 1;

    bool operator==(const CameraMosaicLayoutResult&) const = default;
};

// Rectangle tests with the half-open edges the layout relies on: a point on a shared edge belongs to
// exactly one tile (QRectF::contains is closed on both ends), and tiles that only touch do not meet.
namespace mosaic_geometry {

inline bool contains(const QRectF& rect, const QPointF& point)
{
    return rect.width() > 0 && rect.height() > 0 && point.x() >= rect.left() && point.x() < rect.right()
        && point.y() >= rect.top() && point.y() < rect.bottom();
}

inline bool intersects(const QRectF& a, const QRectF& b)
{
    return a.width() > 0 && a.height() > 0 && b.width() > 0 && b.height() > 0 && a.left() < b.right()
        && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

} // namespace mosaic_geometry

} // namespace orlentis
