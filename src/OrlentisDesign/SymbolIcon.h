#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QPainter;

namespace orlentis {

// Symbol images by name ("chevron.right", "video.fill"), drawn from SVG files compiled into the
// design kit, so every symbol shows on a machine without an icon theme. A name we do not ship
// shows "questionmark.square.dashed" and is logged once. GUI thread only (the caches are unguarded).
class SymbolIcon {
public:
    SymbolIcon() = delete;

    static bool exists(const QString& name);
    static QStringList names();

    // The glyph in `color`, `size` device-independent pixels square, for a device-pixel ratio.
    // `weight` thickens or thins the strokes like a font weight does.
    static QPixmap pixmap(const QString& name, qreal size, const QColor& color, qreal devicePixelRatio,
                          QFont::Weight weight = QFont::Normal);
    // Paints the glyph centred in `box` (the smaller side is its size), at the painter's ratio.
    static void paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& color,
                      QFont::Weight weight = QFont::Normal);
    static QIcon icon(const QString& name, const QColor& color, QFont::Weight weight = QFont::Normal);

    // The glyph size that goes with a font: symbols take the font's pixel size, as text does.
    static qreal sizeForFont(const QFont& font);
};

} // namespace orlentis
