#pragma once

#include <QPainter>
#include <QRectF>
#include <QString>

namespace orlentis {

// The round look of every PTZ button and the presets menu: a white glyph on black at 0.68, or on
// the accent colour while held, inside a thin white ring.
struct PTZButtonFace {
    static void paint(QPainter& painter, const QRectF& box, const QString& symbol, bool highlighted);
};

} // namespace orlentis
