#include "OrlentisDesign/WorkspacePill.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/SymbolIcon.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace orlentis {

namespace {
constexpr int kHorizontalInset = 10;
constexpr int kVerticalInset = 6;
constexpr int kPillSpacing = 5;
} // namespace

WorkspacePill::WorkspacePill(const QString& title, const QString& symbol, const QColor& tint, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_symbol(symbol)
    , m_tint(tint)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(title);
    connect(&Appearance::shared(), &Appearance::changed, this, [this] {
        updateGeometry();
        update();
    });
}

void WorkspacePill::setTitle(const QString& title)
{
    m_title = title;
    setAccessibleName(title);
    updateGeometry();
    update();
}

void WorkspacePill::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

void WorkspacePill::setTint(const QColor& tint)
{
    m_tint = tint;
    update();
}

QFont WorkspacePill::captionFont() const
{
    return Appearance::font(TextStyle::caption, font(), QFont::Medium);
}

qreal WorkspacePill::glyphSize() const
{
    return std::round(SymbolIcon::sizeForFont(captionFont()));
}

QSize WorkspacePill::sizeHint() const
{
    const QFontMetrics fm(captionFont());
    int width = Appearance::textWidth(captionFont(), m_title);
    if (!m_symbol.isEmpty())
        width += int(glyphSize()) + kPillSpacing;
    const int height = std::max(fm.height(), m_symbol.isEmpty() ? 0 : int(glyphSize()));
    return {width + 2 * kHorizontalInset, height + 2 * kVerticalInset};
}

void WorkspacePill::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}

void WorkspacePill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_tint;
    fill.setAlphaF(0.09f);
    p.fillPath(ContinuousShape::capsule(rect()), fill);

    const QFont f = captionFont();
    const QFontMetrics fm(f);
    qreal x = kHorizontalInset;
    if (!m_symbol.isEmpty()) {
        const qreal g = glyphSize();
        SymbolIcon::paint(p, QRectF(x, (height() - g) / 2, g, g), m_symbol, m_tint, QFont::Medium);
        x += g + kPillSpacing;
    }
    p.setFont(f);
    p.setPen(m_tint);
    const QString text = Appearance::elided(f, m_title, Qt::ElideRight, int(width() - x - kHorizontalInset));
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
}

} // namespace orlentis
