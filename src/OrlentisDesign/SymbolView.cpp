#include "OrlentisDesign/SymbolView.h"

#include "OrlentisDesign/SymbolIcon.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace orlentis {

SymbolView::SymbolView(const QString& symbol, TextStyle style, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_style(style)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    connect(&Appearance::shared(), &Appearance::changed, this, [this] {
        updateGeometry();
        update();
    });
}

void SymbolView::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    update();
}

void SymbolView::setTextStyle(TextStyle style, std::optional<QFont::Weight> weight)
{
    m_style = style;
    m_weight = weight;
    updateGeometry();
    update();
}

void SymbolView::setForeground(Foreground level)
{
    m_level = level;
    m_color.reset();
    update();
}

void SymbolView::setColor(std::optional<QColor> color)
{
    m_color = color;
    update();
}

void SymbolView::setFrameWidth(int width)
{
    m_frameWidth = width;
    updateGeometry();
}

QFont SymbolView::styleFont() const
{
    return Appearance::font(m_style, parentWidget() ? parentWidget()->font() : font(), m_weight);
}

qreal SymbolView::glyphSize() const
{
    return std::round(SymbolIcon::sizeForFont(styleFont()));
}

QSize SymbolView::sizeHint() const
{
    const int g = int(glyphSize());
    return {m_frameWidth > 0 ? m_frameWidth : g, g};
}

void SymbolView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ParentChange)
        updateGeometry();
}

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const qreal g = glyphSize();
    const QColor color = m_color.value_or(Appearance::shared().foreground(m_level));
    SymbolIcon::paint(p, QRectF((width() - g) / 2, (height() - g) / 2, g, g), m_symbol, color,
                      m_weight.value_or(QFont::Normal));
}

} // namespace orlentis
