#include "OrlentisDesign/ElidedLabel.h"

#include <QEvent>
#include <QPainter>

namespace orlentis {

namespace {

constexpr qsizetype kToolTipLineLength = 80; // characters kept on one line
constexpr int kToolTipWidth = 420;           // device-independent pixels of a wrapped tooltip

} // namespace

QString plainToolTip(const QString& text)
{
    if (text.isEmpty())
        return {};
    // A short text stays on one line as typed. A long one (a 200-character name, a path) wraps in a
    // column of fixed width: on one line it ran off the screen, and Qt's own wrapping of a tooltip
    // makes a column a few words wide.
    if (text.size() <= kToolTipLineLength)
        return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
    return QStringLiteral("<table width=\"%1\"><tr><td style=\"white-space:pre-wrap\">").arg(kToolTipWidth)
        + text.toHtmlEscaped() + QStringLiteral("</td></tr></table>");
}

void setPlainToolTip(QWidget& widget, const QString& text)
{
    const QString tip = plainToolTip(text);
    if (widget.toolTip() != tip)
        widget.setToolTip(tip);
    // The description this function gave is replaced with the tooltip; one given elsewhere stays.
    constexpr const char* kGiven = "orlentisToolTipDescription";
    const QString description = widget.accessibleDescription();
    if (description.isEmpty() || description == widget.property(kGiven).toString()) {
        if (description != text)
            widget.setAccessibleDescription(text);
        widget.setProperty(kGiven, text);
    }
}

ElidedLabel::ElidedLabel(const QString& text, TextStyle style, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_style(style)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
    connect(&Appearance::shared(), &Appearance::changed, this, [this] {
        updateGeometry();
        updateToolTip();
        update();
    });
}

void ElidedLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    updateToolTip();
    update();
}

void ElidedLabel::setTextStyle(TextStyle style, std::optional<QFont::Weight> weight)
{
    m_style = style;
    m_weight = weight;
    updateGeometry();
    updateToolTip();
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
    updateToolTip();
    update();
}

QFont ElidedLabel::textFont() const
{
    return Appearance::font(m_style, parentWidget() ? parentWidget()->font() : font(), m_weight);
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
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ParentChange) {
        updateGeometry();
        updateToolTip();
    }
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateToolTip();
}

void ElidedLabel::updateToolTip()
{
    setPlainToolTip(*this, isElided() ? m_text : QString());
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(textFont());
    p.setPen(Appearance::shared().foreground(m_level));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

} // namespace orlentis
