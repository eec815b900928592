#include "OrlentisDesign/SettingsRowIcon.h"

#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/SettingsMetrics.h"
#include "OrlentisDesign/SymbolIcon.h"

#include <QPainter>

namespace orlentis {

SettingsRowIcon::SettingsRowIcon(const QString& symbol, const QColor& tint, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_tint(tint)
{
    setFixedSize(SettingsMetrics::iconTile, SettingsMetrics::iconTile);
    setFocusPolicy(Qt::NoFocus);
}

void SettingsRowIcon::setTint(const QColor& tint)
{
    m_tint = tint;
    update();
}

void SettingsRowIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tile = m_tint;
    tile.setAlphaF(0.12f);
    const QRectF frame(0, 0, SettingsMetrics::iconTile, SettingsMetrics::iconTile);
    p.fillPath(ContinuousShape::roundedRect(frame, SettingsMetrics::iconRadius), tile);
    const qreal glyph = SettingsMetrics::iconGlyph * 1.2;
    SymbolIcon::paint(p, QRectF(frame.center().x() - glyph / 2, frame.center().y() - glyph / 2, glyph, glyph), m_symbol,
                      m_tint, QFont::Medium);
}

} // namespace orlentis
