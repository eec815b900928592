#include "CameraVideo/GroupSnapshotComposer.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace orlentis {

namespace {

// Rounds half away from zero, so adjacent tiles share exact pixel edges.
int rounded(double value)
{
    return int(std::lround(value));
}

} // namespace

std::optional<CameraSnapshot> GroupSnapshotComposer::compose(const std::vector<GroupSnapshotTile>& tiles, QSizeF viewport,
                                                             nimbra::Date at)
{
    const double width = viewport.width();
    const double height = viewport.height();
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0)
        return std::nullopt;
    const double scale = std::min(kMaximumDimension / std::max(width, height), 1.0);
    const int bitmapWidth = std::max(rounded(width * scale), 1);
    const int bitmapHeight = std::max(rounded(height * scale), 1);

    QImage bitmap(bitmapWidth, bitmapHeight, QImage::Format_RGB32);
    if (bitmap.isNull())
        return std::nullopt;
    bitmap.fill(Qt::black);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const QRectF bounds(0, 0, width, height);
    bool drewTile = false;
    for (const GroupSnapshotTile& tile : tiles) {
        const QRectF& frame = tile.frame;
        if (!(frame.width() > 0) || !(frame.height() > 0) || !frame.intersects(bounds) || !tile.snapshot)
            continue;
        if (at.secondsSince(tile.snapshot->capturedAt()) > kMaximumSnapshotAge)
            continue;
        const QImage image = QImage::fromData(tile.snapshot->jpegData(), "JPEG");
        if (image.isNull())
            continue;

        const int x = rounded(frame.left() * scale);
        const int y = rounded(frame.top() * scale);
        const QRectF destination(x, y, rounded(frame.right() * scale) - x, rounded(frame.bottom() * scale) - y);
        const bool turned = tile.orientation.quarterTurns % 2 != 0;
        const double rotatedWidth = turned ? image.height() : image.width();
        const double rotatedHeight = turned ? image.width() : image.height();
        // Cover the whole tile, keeping the aspect ratio; the overflow is clipped.
        const double fill = std::max(destination.width() / rotatedWidth, destination.height() / rotatedHeight);

        painter.save();
        painter.setClipRect(destination);
        painter.translate(destination.center());
        const AffineTransform t = tile.orientation.affineTransform(true);
        painter.setTransform(QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty), true);
        const double drawnWidth = image.width() * fill;
        const double drawnHeight = image.height() * fill;
        painter.drawImage(QRectF(-drawnWidth / 2, -drawnHeight / 2, drawnWidth, drawnHeight), image);
        painter.restore();
        drewTile = true;
    }
    painter.end();
    if (!drewTile)
        return std::nullopt;

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(80);
    if (!writer.write(bitmap))
        return std::nullopt;
    return CameraSnapshot(std::move(bytes), at);
}

} // namespace orlentis
