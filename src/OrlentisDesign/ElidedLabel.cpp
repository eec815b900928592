#include "OrlentisDesign/ElidedLabel.h"

#include <QEvent>
#include <QPainter>

namespace orlentis {

ElidedLabel::ElidedLabel(const QString& text, TextStyle style, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_style(style)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
    connect(&Appearance::shared(), &Appearance::changed, this, [this] {
        updateGeometry();
        update();
    });
}

void ElidedLabel::setText(const QString& text)
{
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ElidedLabel::setForeground(Foreground level)
{
    m_level = level;
    update();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    m_mode = mode;
    update();
}

QFont ElidedLabel::textFont() const
{
    return Appearance::font(m_style, parentWidget() ? parentWidget()->font() : font());
}

QString ElidedLabel::shownText() const
{
    return Appearance::elided(textFont(), m_text, m_mode, width());
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics fm(textFont());
    return {Appearance::textWidth(textFont(), m_text), fm.height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics fm(textFont());
    return {std::min(fm.horizontalAdvance(QStringLiteral("…")), sizeHint().width()), fm.height()};
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ParentChange)
        updateGeometry();
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(textFont());
    p.setPen(Appearance::shared().foreground(m_level));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

} // namespace orlentis
