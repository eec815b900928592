#include "OrlentisAutomationUI/AutomationWidgets.h"

#include "NimbraCore/ProcessWide.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/LibraryCardSurface.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SymbolView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QToolTip>

namespace orlentis {

AutomationCardButton::AutomationCardButton(Style style, QWidget* parent)
    : QAbstractButton(parent)
    , m_style(style)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

void AutomationCardButton::finish()
{
    for (QWidget* child : findChildren<QWidget*>()) {
        // A switch inside a card stays a control of its own.
        if (!child->property("automationKeepsClicks").toBool())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

bool AutomationCardButton::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip || !toolTip().isEmpty())
        return QAbstractButton::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    for (QWidget* child : findChildren<QWidget*>()) {
        if (child->isVisible() && !child->toolTip().isEmpty()
            && QRect(child->mapTo(this, QPoint()), child->size()).contains(help->pos())) {
            QToolTip::showText(help->globalPos(), child->toolTip(), this);
            return true;
        }
    }
    QToolTip::hideText();
    event->ignore();
    return true;
}

void AutomationCardButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = Appearance::shared().colorScheme();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_style == Style::card) {
        LibraryCardSurface::paintFill(painter, box, scheme);
        LibraryCardSurface::paintBorder(painter, box, scheme, Appearance::shared().contrast(), palette());
        if (m_hovered || isDown()) {
            QColor tint = LibraryPalette::accent();
            tint.setAlphaF(isDown() ? 0.10f : 0.05f);
            painter.fillPath(LibraryCardSurface::outline(box), tint);
        }
    } else if (m_hovered || isDown()) {
        QColor tint = Appearance::shared().foreground(Foreground::primary);
        tint.setAlphaF(isDown() ? 0.08f : 0.04f);
        QPainterPath path;
        path.addRoundedRect(box, 10, 10);
        painter.fillPath(path, tint);
    }
    if (hasFocus()) {
        QPen pen(LibraryPalette::accent(), 2);
        painter.setPen(pen);
        if (m_style == Style::card)
            painter.drawPath(LibraryCardSurface::outline(box.adjusted(1, 1, -1, -1)));
        else
            painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 10, 10);
    }
}

void AutomationCardButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void AutomationCardButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

AutomationSearchField::AutomationSearchField(const QString& prompt, const QString& text,
                                             std::function<void(const QString&)> onEdit, QWidget* parent)
    : QWidget(parent)
    , m_field(new QLineEdit)
{
    setObjectName(QStringLiteral("automation.search"));
    setMaximumWidth(kMaximumWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(8);
    auto* glass = new SymbolView(QStringLiteral("magnifyingglass"), TextStyle::body);
    glass->setForeground(Foreground::secondary);
    row->addWidget(glass);
    m_field->setFrame(false);
    m_field->setPlaceholderText(prompt);
    m_field->setAccessibleName(prompt);
    m_field->setText(text);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    row->addWidget(m_field, 1);
    connect(m_field, &QLineEdit::textEdited, this, [onEdit = std::move(onEdit)](const QString& edited) {
        if (onEdit)
            onEdit(edited);
    });
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

void AutomationSearchField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const ColorScheme scheme = Appearance::shared().colorScheme();
    QPainterPath path;
    path.addRoundedRect(box, 14, 14);
    painter.fillPath(path, LibraryPalette::surface(scheme));
    painter.setPen(QPen(LibraryCardSurface::borderColor(scheme, Appearance::shared().contrast(), palette()), 1));
    painter.drawPath(path);
}

void setLabelText(DesignLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

QColor statusColor(ExecutionStatusTint tint)
{
    const Appearance& look = Appearance::shared();
    switch (tint) {
    case ExecutionStatusTint::accent:
        return LibraryPalette::accent();
    case ExecutionStatusTint::green:
        return look.systemGreen();
    case ExecutionStatusTint::red:
        return look.systemRed();
    case ExecutionStatusTint::secondary:
        return look.foreground(Foreground::secondary);
    case ExecutionStatusTint::orange:
        return look.systemOrange();
    }
    return LibraryPalette::accent();
}

RelativeTimeTicker& RelativeTimeTicker::shared()
{
    // Parented to the application: made again if a test host makes a new one.
    static nimbra::ProcessWide<QPointer<RelativeTimeTicker>> ticker;
    QPointer<RelativeTimeTicker>& current = *ticker;
    if (!current)
        current = new RelativeTimeTicker;
    return *current;
}

RelativeTimeTicker::RelativeTimeTicker()
    : QObject(QCoreApplication::instance())
{
    auto* timer = new QTimer(this);
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, this, &RelativeTimeTicker::tick);
    timer->start();
}

} // namespace orlentis
