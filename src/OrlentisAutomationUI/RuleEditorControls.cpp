#include "OrlentisAutomationUI/RuleEditorControls.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/ExpanderAccessible.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SymbolIcon.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

namespace orlentis {

namespace {

constexpr int kDisclosureSpacing = 12;
constexpr int kDisclosureTextSpacing = 5;
constexpr int kChipSpacing = 8;
constexpr int kChipHorizontalInset = 12;
constexpr int kChipVerticalInset = 10;
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

QFont styled(const QWidget* widget, TextStyle style, QFont::Weight weight)
{
    return Appearance::font(style, widget->font(), weight);
}

int wrappedHeight(const QFont& font, const QString& text, int width)
{
    return QFontMetrics(font).boundingRect(QRect(0, 0, std::max(1, width), 100000), kTextFlags, text).height();
}

} // namespace

RuleEditorDisclosure::RuleEditorDisclosure(const QString& title, const QString& detail, bool expanded, QWidget* parent)
    : QAbstractButton(parent)
    , m_title(title)
    , m_detail(detail)
    , m_expanded(expanded)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(this, &QAbstractButton::clicked, this, [this] { Q_EMIT toggledTo(!m_expanded); });
    updateAccessibility();
}

void RuleEditorDisclosure::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    updateAccessibility();
    updateGeometry();
    update();
}

void RuleEditorDisclosure::setDetail(const QString& detail)
{
    if (detail == m_detail)
        return;
    m_detail = detail;
    updateAccessibility();
    updateGeometry();
    update();
}

void RuleEditorDisclosure::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    updateAccessibility();
    update();
}

void RuleEditorDisclosure::updateAccessibility()
{
    // The visible texts name the row; expanded or collapsed is its state.
    setAccessibleName(m_detail.isEmpty() ? m_title : m_title + QStringLiteral(", ") + m_detail);
    ExpanderAccessible::setExpanded(*this, m_expanded);
}

int RuleEditorDisclosure::heightForWidth(int width) const
{
    const QFont titleFont = styled(this, TextStyle::subheadline, QFont::DemiBold);
    const int chevron = int(SymbolIcon::sizeForFont(styled(this, TextStyle::caption, QFont::DemiBold))) + 2;
    const int textWidth = width - kDisclosureSpacing - chevron;
    int height = wrappedHeight(titleFont, m_title, textWidth);
    if (!m_detail.isEmpty())
        height += kDisclosureTextSpacing + wrappedHeight(styled(this, TextStyle::caption, QFont::Normal), m_detail, textWidth);
    return std::max(kMinimumHeight, height + 8);
}

QSize RuleEditorDisclosure::sizeHint() const
{
    return {320, heightForWidth(320)};
}

QSize RuleEditorDisclosure::minimumSizeHint() const
{
    return {120, kMinimumHeight};
}

void RuleEditorDisclosure::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& look = Appearance::shared();
    const QFont titleFont = styled(this, TextStyle::subheadline, QFont::DemiBold);
    const QFont detailFont = styled(this, TextStyle::caption, QFont::Normal);
    const QFont chevronFont = styled(this, TextStyle::caption, QFont::DemiBold);
    const qreal chevron = SymbolIcon::sizeForFont(chevronFont);
    const int textWidth = width() - kDisclosureSpacing - int(chevron) - 2;
    int textHeight = wrappedHeight(titleFont, m_title, textWidth);
    if (!m_detail.isEmpty())
        textHeight += kDisclosureTextSpacing + wrappedHeight(detailFont, m_detail, textWidth);
    int y = (height() - textHeight) / 2;
    painter.setFont(titleFont);
    painter.setPen(look.foreground(Foreground::primary));
    const int titleHeight = wrappedHeight(titleFont, m_title, textWidth);
    painter.drawText(QRect(0, y, textWidth, titleHeight), kTextFlags, m_title);
    if (!m_detail.isEmpty()) {
        y += titleHeight + kDisclosureTextSpacing;
        painter.setFont(detailFont);
        painter.setPen(look.foreground(Foreground::secondary));
        painter.drawText(QRect(0, y, textWidth, height() - y), kTextFlags, m_detail);
    }
    const QRectF box(width() - chevron - 1, (height() - chevron) / 2.0, chevron, chevron);
    SymbolIcon::paint(painter, box, m_expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"),
                      look.foreground(Foreground::secondary));
    if (hasFocus()) {
        painter.setPen(QPen(LibraryPalette::accent(), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

RuleChoiceChip::RuleChoiceChip(const QString& title, const QString& symbol, bool selected, QWidget* parent)
    : QAbstractButton(parent)
    , m_title(title)
    , m_symbol(symbol)
    , m_selected(selected)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Checkable, so that assistive technology reads a check box, chosen or not; the owner decides
    // the selection (a click leaves the state alone).
    setCheckable(true);
    showSelected();
}

void RuleChoiceChip::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    showSelected();
    update();
}

void RuleChoiceChip::showSelected()
{
    m_showing = true;
    setChecked(m_selected);
    m_showing = false;
}

void RuleChoiceChip::checkStateSet()
{
    // A screen reader's toggle sets the state without a click: the state goes back to the owner's
    // and the owner is asked with a click, from the event loop (the toggle is still running).
    if (m_showing || isChecked() == m_selected)
        return;
    QMetaObject::invokeMethod(this, [this] {
        if (isChecked() == m_selected)
            return;
        showSelected();
        click();
    }, Qt::QueuedConnection);
}

QString RuleChoiceChip::shownSymbol() const
{
    return m_selected ? QStringLiteral("checkmark.circle.fill") : m_symbol;
}

int RuleChoiceChip::textWidth(int width) const
{
    const qreal glyph = SymbolIcon::sizeForFont(styled(this, TextStyle::subheadline, QFont::Medium));
    return width - 2 * kChipHorizontalInset - int(glyph) - kChipSpacing;
}

int RuleChoiceChip::heightForWidth(int width) const
{
    const QFont font = styled(this, TextStyle::subheadline, QFont::Medium);
    const int content = std::max(kMinimumHeight, wrappedHeight(font, m_title, textWidth(width)));
    return content + 2 * kChipVerticalInset;
}

QSize RuleChoiceChip::sizeHint() const
{
    const QFont font = styled(this, TextStyle::subheadline, QFont::Medium);
    const int glyph = int(SymbolIcon::sizeForFont(font));
    const int width = 2 * kChipHorizontalInset + glyph + kChipSpacing + Appearance::textWidth(font, m_title) + 2;
    return {width, heightForWidth(width)};
}

QSize RuleChoiceChip::minimumSizeHint() const
{
    return {80, kMinimumHeight + 2 * kChipVerticalInset};
}

void RuleChoiceChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = LibraryPalette::accent();
    QColor fill = accent;
    fill.setAlphaF(m_selected ? 0.12f : 0.035f);
    QColor stroke = accent;
    stroke.setAlphaF(m_selected ? 0.5f : 0.08f);
    // A 1-point stroke inside the edge.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = ContinuousShape::roundedRect(frame, kRadius);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(shape);
    if (hasFocus()) {
        painter.setPen(QPen(accent, 2));
        painter.drawPath(ContinuousShape::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kRadius));
    }

    const QColor foreground = m_selected ? accent : Appearance::shared().foreground(Foreground::primary);
    const QFont font = styled(this, TextStyle::subheadline, QFont::Medium);
    const qreal glyph = SymbolIcon::sizeForFont(font);
    const int textW = textWidth(width());
    const int textH = wrappedHeight(font, m_title, textW);
    const QRectF content(kChipHorizontalInset, kChipVerticalInset, width() - 2 * kChipHorizontalInset,
                         height() - 2 * kChipVerticalInset);
    SymbolIcon::paint(painter, QRectF(content.left(), content.center().y() - glyph / 2, glyph, glyph), shownSymbol(),
                      foreground);
    painter.setFont(font);
    painter.setPen(foreground);
    painter.drawText(QRectF(content.left() + glyph + kChipSpacing, content.center().y() - textH / 2.0, textW, textH),
                     kTextFlags, m_title);
}

} // namespace orlentis
