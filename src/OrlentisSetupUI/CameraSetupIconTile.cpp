#include "OrlentisSetupUI/CameraSetupIconTile.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SymbolIcon.h"

#include <QPainter>

namespace orlentis {

CameraSetupIconTile::CameraSetupIconTile(const QString& symbol, int size, qreal radius, qreal glyphSize, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_size(size)
    , m_radius(radius)
    , m_glyphSize(glyphSize)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

void CameraSetupIconTile::setGlyphWeight(QFont::Weight weight)
{
    m_weight = weight;
    update();
}

void CameraSetupIconTile::setColors(std::optional<QColor> glyph, std::optional<QColor> fill)
{
    m_glyph = glyph;
    m_fill = fill;
    update();
}

void CameraSetupIconTile::paintTile(QPainter& painter, const QRectF& rect, qreal radius, const QString& symbol,
                                    qreal glyphSize, const QColor& glyph, const QColor& fill, QFont::Weight weight)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(ContinuousShape::roundedRect(rect, radius), fill);
    const QRectF box(rect.center().x() - glyphSize / 2, rect.center().y() - glyphSize / 2, glyphSize, glyphSize);
    SymbolIcon::paint(painter, box, symbol, glyph, weight);
    painter.restore();
}

void CameraSetupIconTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QColor fill = LibraryPalette::accent();
    fill.setAlphaF(0.1f);
    paintTile(p, QRectF(rect()), m_radius, m_symbol, m_glyphSize, m_glyph.value_or(LibraryPalette::accent()),
              m_fill.value_or(fill), m_weight);
}

} // namespace orlentis
