#include "OrlentisSetupUI/CameraConnectionPicker.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ChoiceAccessible.h"
#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SymbolIcon.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QResizeEvent>

namespace orlentis {

namespace {

QColor accent(qreal opacity)
{
    QColor c = LibraryPalette::accent();
    c.setAlphaF(float(opacity));
    return c;
}

} // namespace

CameraConnectionCard::CameraConnectionCard(CameraConnectionKind kind, QWidget* parent)
    : QAbstractButton(parent)
    , m_kind(kind)
{
    setCheckable(true);
    setAutoExclusive(false);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("connectionKind.") + rawValue(kind));
    setText(shortTitle(kind));
    // Read as one choice of the five, with the kind's full title, checked while it is the kind.
    setAccessibleName(title(kind));
    ChoiceAccessible::adopt(*this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&Appearance::shared(), &Appearance::changed, this, [this] {
        updateGeometry();
        update();
    });
}

QString CameraConnectionCard::symbol(CameraConnectionKind kind)
{
    switch (kind) {
    case CameraConnectionKind::onvif:
        return QStringLiteral("network");
    case CameraConnectionKind::rtsp:
        return QStringLiteral("video");
    case CameraConnectionKind::uniFiProtect:
        return QStringLiteral("shield.lefthalf.filled");
    case CameraConnectionKind::rhombus:
        return QStringLiteral("diamond");
    case CameraConnectionKind::attached:
        return QStringLiteral("web.camera");
    }
    return {};
}

QString CameraConnectionCard::shortTitle(CameraConnectionKind kind)
{
    switch (kind) {
    case CameraConnectionKind::onvif:
        return QStringLiteral("ONVIF");
    case CameraConnectionKind::rtsp:
        return QStringLiteral("RTSP URL");
    case CameraConnectionKind::uniFiProtect:
        return QStringLiteral("UniFi");
    case CameraConnectionKind::rhombus:
        return QStringLiteral("Rhombus");
    case CameraConnectionKind::attached:
        return QStringLiteral("Attached");
    }
    return {};
}

QSize CameraConnectionCard::sizeHint() const
{
    const QFont titleFont = Appearance::font(TextStyle::subheadline, font(), QFont::DemiBold);
    const QFont symbolFont = Appearance::font(TextStyle::title2, font());
    const int textWidth = Appearance::textWidth(titleFont, text());
    const int height = int(SymbolIcon::sizeForFont(symbolFont)) + kIconSpacing + QFontMetrics(titleFont).height() + 24;
    return {textWidth + 24, std::max(kMinimumHeight, height)};
}

QSize CameraConnectionCard::minimumSizeHint() const
{
    return sizeHint();
}

void CameraConnectionCard::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QAbstractButton::changeEvent(event);
}

void CameraConnectionCard::focusInEvent(QFocusEvent* event)
{
    // Only keyboard focus is drawn: a card pressed with the mouse shows its selection alone.
    m_keyboardFocus = event->reason() != Qt::MouseFocusReason;
    QAbstractButton::focusInEvent(event);
}

void CameraConnectionCard::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

void CameraConnectionCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& look = Appearance::shared();
    const bool selected = isChecked();
    const QRectF bounds = QRectF(rect());
    p.fillPath(ContinuousShape::roundedRect(bounds, kCornerRadius), accent(selected ? 0.12 : 0.035));
    const QRectF inner = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(accent(selected ? 0.65 : 0.1), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(ContinuousShape::roundedRect(inner, kCornerRadius - 0.5));
    if (hasFocus() && m_keyboardFocus) {
        p.setPen(QPen(accent(0.9), 2));
        p.drawPath(ContinuousShape::roundedRect(bounds.adjusted(1, 1, -1, -1), kCornerRadius - 1));
    }

    const QColor foreground = selected ? LibraryPalette::accent() : look.foreground(Foreground::secondary);
    const QFont titleFont = Appearance::font(TextStyle::subheadline, font(), QFont::DemiBold);
    const QFont symbolFont = Appearance::font(TextStyle::title2, font());
    const qreal glyph = SymbolIcon::sizeForFont(symbolFont);
    const int titleHeight = QFontMetrics(titleFont).height();
    const qreal total = glyph + kIconSpacing + titleHeight;
    const qreal top = (height() - total) / 2;
    SymbolIcon::paint(p, QRectF((width() - glyph) / 2, top, glyph, glyph), symbol(m_kind), foreground);
    p.setFont(titleFont);
    p.setPen(foreground);
    const QRectF titleRect(4, top + glyph + kIconSpacing, width() - 8, titleHeight);
    p.drawText(titleRect, Qt::AlignHCenter | Qt::AlignTop,
               Appearance::elided(titleFont, text(), Qt::ElideRight, int(titleRect.width())));
}

CameraConnectionPicker::CameraConnectionPicker(CameraConnectionKind selection, QWidget* parent)
    : QWidget(parent)
    , m_selection(selection)
{
    setObjectName(QStringLiteral("connectionPicker"));
    ChoiceAccessible::adoptGroup(*this, QStringLiteral("Connection"));
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(kSpacing);
    for (const CameraConnectionKind kind : kAllCameraConnectionKinds) {
        auto* card = new CameraConnectionCard(kind, this);
        card->setChecked(kind == selection);
        connect(card, &QAbstractButton::clicked, this, [this, card] {
            // A press on the selected card keeps it selected (a checkable button would toggle off).
            setSelection(card->kind());
            Q_EMIT selectionChanged(card->kind());
        });
        m_cards.append(card);
        m_layout->addWidget(card);
    }
    arrange();
    connect(&Appearance::shared(), &Appearance::changed, this, &CameraConnectionPicker::arrange);
}

void CameraConnectionPicker::setSelection(CameraConnectionKind kind)
{
    m_selection = kind;
    for (auto* card : m_cards)
        card->setChecked(card->kind() == kind);
}

CameraConnectionCard* CameraConnectionPicker::card(CameraConnectionKind kind) const
{
    for (auto* card : m_cards)
        if (card->kind() == kind)
            return card;
    return nullptr;
}

bool CameraConnectionPicker::isVertical() const
{
    return m_layout->direction() == QBoxLayout::TopToBottom;
}

void CameraConnectionPicker::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        arrange();
    QWidget::changeEvent(event);
}

void CameraConnectionPicker::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (event->size().width() == m_width)
        return;
    m_width = event->size().width();
    arrange();
}

int CameraConnectionPicker::rowWidth() const
{
    int width = kSpacing * std::max<int>(0, int(m_cards.size()) - 1);
    for (const auto* card : m_cards)
        width += card->minimumSizeHint().width();
    return width;
}

void CameraConnectionPicker::arrange()
{
    // The same cards move between the row and the column; none is rebuilt.
    const bool vertical = Appearance::isAccessibilityTextSize(font()) || (m_width > 0 && m_width < rowWidth());
    m_layout->setDirection(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    for (auto* card : m_cards)
        m_layout->setAlignment(card, vertical ? Qt::Alignment() : Qt::AlignVCenter);
}

} // namespace orlentis
