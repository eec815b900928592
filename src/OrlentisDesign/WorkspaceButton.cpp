#include "OrlentisDesign/WorkspaceButton.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/SymbolIcon.h"

#include <QPainter>
#include <QStyleOptionButton>

#include <cmath>

namespace orlentis {

namespace {
constexpr int kSymbolSpacing = 5;
} // namespace

WorkspaceButton::WorkspaceButton(const QString& title, WorkspaceButtonRole role, QWidget* parent)
    : QPushButton(parent)
    , m_role(role)
{
    setAttribute(Qt::WA_Hover);
    setTitle(title);
    setRole(role);
    connect(&Appearance::shared(), &Appearance::changed, this, [this] {
        updateGeometry();
        update();
    });
}

void WorkspaceButton::setTitle(const QString& title)
{
    m_title = title;
    // QPushButton reads "&" as a shortcut mark; doubling it keeps the text as given.
    QString escaped = title;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    setText(escaped);
    updateGeometry();
    update();
}

void WorkspaceButton::setRole(WorkspaceButtonRole role)
{
    m_role = role;
    setFlat(isPlain());
    setCursor(isPlain() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    updateGeometry();
    update();
}

void WorkspaceButton::setControlSize(ControlSize size)
{
    m_controlSize = size;
    updateGeometry();
    update();
}

void WorkspaceButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

void WorkspaceButton::setSecondary(bool secondary)
{
    m_secondary = secondary;
    update();
}

void WorkspaceButton::setTitleWeight(QFont::Weight weight)
{
    m_weight = weight;
    updateGeometry();
    update();
}

bool WorkspaceButton::isPlain() const
{
    switch (m_role) {
    case WorkspaceButtonRole::prominent:
    case WorkspaceButtonRole::standard:
    case WorkspaceButtonRole::destructive: return false;
    default: return true;
    }
}

QFont WorkspaceButton::titleFont() const
{
    if (m_controlSize == ControlSize::small)
        return Appearance::font(TextStyle::subheadline, font(), m_weight);
    return Appearance::font(TextStyle::body, font(), m_weight.value_or(isPlain() ? QFont::Normal : QFont::Medium));
}

int WorkspaceButton::controlHeight() const
{
    const int text = QFontMetrics(titleFont()).height();
    if (isPlain())
        return text + 4;
    const int base = m_controlSize == ControlSize::small ? 22 : m_controlSize == ControlSize::large ? 34 : 28;
    return std::max(base, text + 8);
}

int WorkspaceButton::horizontalPadding() const
{
    // Room for a link's focus ring beside its text.
    if (m_role == WorkspaceButtonRole::link)
        return 3;
    if (isPlain())
        return 0;
    return m_controlSize == ControlSize::small ? 8 : m_controlSize == ControlSize::large ? 18 : 12;
}

qreal WorkspaceButton::glyphSize() const
{
    return std::round(SymbolIcon::sizeForFont(titleFont()));
}

QSize WorkspaceButton::sizeHint() const
{
    const QFontMetrics fm(titleFont());
    int width = Appearance::textWidth(titleFont(), m_title);
    if (!m_symbol.isEmpty())
        width += int(glyphSize()) + (m_title.isEmpty() ? 0 : kSymbolSpacing);
    return {width + 2 * horizontalPadding(), controlHeight()};
}

QSize WorkspaceButton::minimumSizeHint() const
{
    return sizeHint();
}

void WorkspaceButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QPushButton::enterEvent(event);
}

void WorkspaceButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QPushButton::leaveEvent(event);
}

void WorkspaceButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& look = Appearance::shared();
    const bool dark = look.isDark();
    const bool enabled = isEnabled();
    const bool pressed = isDown();

    const int height = std::min(controlHeight(), this->height());
    const QRectF body(0.5, (this->height() - height) / 2.0 + 0.5, width() - 1.0, height - 1.0);
    const qreal radius = m_controlSize == ControlSize::small ? 5 : m_controlSize == ControlSize::large ? 8 : 6;

    QColor textColor = look.foreground(m_secondary ? Foreground::secondary : Foreground::primary);
    switch (m_role) {
    case WorkspaceButtonRole::prominent: {
        QColor fill = palette().color(QPalette::Active, QPalette::Highlight);
        if (!enabled)
            fill = look.foreground(Foreground::quaternary);
        else if (pressed)
            fill = fill.darker(118);
        else if (m_hovered)
            fill = fill.lighter(108);
        p.fillPath(ContinuousShape::roundedRect(body, radius), fill);
        textColor = enabled ? QColor(Qt::white) : look.foreground(Foreground::tertiary);
        break;
    }
    case WorkspaceButtonRole::standard:
    case WorkspaceButtonRole::destructive: {
        const bool destructive = m_role == WorkspaceButtonRole::destructive;
        QColor fill = dark ? QColor(255, 255, 255, 26) : QColor(255, 255, 255);
        if (destructive) {
            fill = look.systemRed();
            fill.setAlphaF(dark ? 0.18f : 0.10f);
        }
        if (pressed && destructive)
            fill.setAlphaF(fill.alphaF() * 1.8f);
        else if (pressed)
            fill = dark ? QColor(255, 255, 255, 46) : QColor(0, 0, 0, 22);
        else if (m_hovered && enabled)
            fill = destructive ? fill.lighter(104) : (dark ? QColor(255, 255, 255, 36) : QColor(250, 250, 252));
        QColor border = dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 38);
        if (destructive) {
            border = look.systemRed();
            border.setAlphaF(0.35f);
        }
        const QPainterPath shape = ContinuousShape::roundedRect(body, radius);
        p.fillPath(shape, fill);
        p.setPen(QPen(border, 1));
        p.drawPath(shape);
        if (destructive)
            textColor = look.systemRed();
        if (!enabled)
            textColor = look.foreground(Foreground::tertiary);
        break;
    }
    case WorkspaceButtonRole::link:
        // A link reads as one: the tint, underlined under the pointer.
        if (!m_secondary)
            textColor = palette().color(QPalette::Active, QPalette::Highlight);
        if (!enabled)
            textColor = look.foreground(Foreground::tertiary);
        else if (pressed)
            textColor.setAlphaF(textColor.alphaF() * 0.55f);
        break;
    default:
        if (!enabled)
            textColor = look.foreground(Foreground::tertiary);
        else if (pressed)
            textColor.setAlphaF(textColor.alphaF() * 0.55f);
        break;
    }

    if (hasFocus() && !isPlain()) {
        QColor ring = palette().color(QPalette::Active, QPalette::Highlight);
        ring.setAlphaF(0.55f);
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(ContinuousShape::roundedRect(body.adjusted(-0.5, -0.5, 0.5, 0.5), radius + 1));
    } else if (hasFocus() && m_role == WorkspaceButtonRole::link) {
        // A link has no shape of its own to ring: Tab would stop on it unseen.
        QColor ring = palette().color(QPalette::Active, QPalette::Highlight);
        ring.setAlphaF(0.55f);
        p.setPen(QPen(ring, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }

    // Title and symbol, centred as one run (leading-aligned for plain buttons).
    const QFont f = titleFont();
    const QFontMetrics fm(f);
    const qreal glyph = m_symbol.isEmpty() ? 0 : glyphSize();
    const qreal gap = (!m_symbol.isEmpty() && !m_title.isEmpty()) ? kSymbolSpacing : 0;
    const qreal available = width() - 2 * horizontalPadding();
    const QString title = Appearance::elided(f, m_title, Qt::ElideRight, int(std::max<qreal>(0, available - glyph - gap)));
    const qreal runWidth = glyph + gap + fm.horizontalAdvance(title);
    qreal x = isPlain() ? horizontalPadding() : (width() - runWidth) / 2;
    const QRectF line(0, body.top(), width(), body.height());
    if (!m_symbol.isEmpty()) {
        const QFont::Weight w = m_weight.value_or(QFont::Medium);
        SymbolIcon::paint(p, QRectF(x, line.center().y() - glyph / 2, glyph, glyph), m_symbol, textColor, w);
        x += glyph + gap;
    }
    QFont drawn = f;
    drawn.setUnderline(m_role == WorkspaceButtonRole::link && m_hovered && enabled);
    p.setFont(drawn);
    p.setPen(textColor);
    p.drawText(QRectF(x, line.top(), width() - x, line.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
}

} // namespace orlentis
