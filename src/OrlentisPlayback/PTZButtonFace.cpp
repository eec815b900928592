#include "OrlentisPlayback/PTZButtonFace.h"

#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SymbolIcon.h"

namespace orlentis {

void PTZButtonFace::paint(QPainter& painter, const QRectF& box, const QString& symbol, bool highlighted)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = highlighted ? LibraryPalette::accent() : QColor(0, 0, 0);
    fill.setAlphaF(highlighted ? 0.95 : 0.68);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(box);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, int(0.18 * 255)), 1));
    painter.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
    const double glyph = 0.41 * box.width();
    SymbolIcon::paint(painter, QRectF(box.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph)), symbol,
                      Qt::white, QFont::DemiBold);
    painter.restore();
}

} // namespace orlentis
