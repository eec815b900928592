#include "OrlentisDesign/WorkspaceIcon.h"

#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/SymbolIcon.h"

#include <QPainter>

namespace orlentis {

WorkspaceIcon::WorkspaceIcon(const QString& symbol, const QColor& color, int size, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_color(color)
    , m_size(size)
{
    setFixedSize(size, size);
    setFocusPolicy(Qt::NoFocus);
}

void WorkspaceIcon::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    update();
}

void WorkspaceIcon::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void WorkspaceIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tile = m_color;
    tile.setAlphaF(0.1f);
    const QRectF frame(0, 0, m_size, m_size);
    p.fillPath(ContinuousShape::roundedRect(frame, cornerRadius(m_size)), tile);
    // Symbols take a box a little larger than their font size, as glyphs overhang the em.
    const qreal glyph = glyphPointSize(m_size) * 1.25;
    SymbolIcon::paint(p, QRectF(frame.center().x() - glyph / 2, frame.center().y() - glyph / 2, glyph, glyph), m_symbol,
                      m_color, QFont::Medium);
}

} // namespace orlentis
