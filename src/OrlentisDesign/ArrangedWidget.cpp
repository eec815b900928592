#include "OrlentisDesign/ArrangedWidget.h"

#include "OrlentisDesign/Appearance.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>

namespace orlentis {

ArrangedWidget::ArrangedWidget(QWidget* parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&Appearance::shared(), &Appearance::changed, this,
            [this] { QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest)); });
}

int ArrangedWidget::heightForWidth(int width) const
{
    // A layout asks with the width of its column even when this widget is narrower (a maximum
    // width); the height must be that of the width it will really get.
    return arrange(std::min(width, maximumWidth()), false);
}

QSize ArrangedWidget::sizeHint() const
{
    const int w = idealWidth();
    return {w, arrange(w, false)};
}

QSize ArrangedWidget::minimumSizeHint() const
{
    // The height at the ideal width: a layout asks heightForWidth for the real height, and a
    // minimum taken at the narrowest width would hold every container taller than its content.
    return {minimumWidth(), arrange(std::max(idealWidth(), 1), false)};
}

void ArrangedWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange(width(), true);
}

bool ArrangedWidget::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::LayoutRequest:
    case QEvent::FontChange:
    case QEvent::StyleChange:
        rearrange();
        break;
    default: break;
    }
    return QWidget::event(event);
}

void ArrangedWidget::rearrange()
{
    updateGeometry();
    arrange(width(), true);
}

int ArrangedWidget::heightOf(const QWidget* child, int width)
{
    if (!child || child->isHidden())
        return 0;
    if (child->hasHeightForWidth())
        return std::max(child->heightForWidth(width), child->minimumHeight());
    return preferredSize(child).height();
}

QSize ArrangedWidget::preferredSize(const QWidget* child)
{
    if (!child)
        return {};
    QSize hint = child->sizeHint();
    if (!hint.isValid())
        hint = hint.expandedTo(QSize(0, 0));
    return hint.expandedTo(child->minimumSize()).boundedTo(child->maximumSize());
}

int ArrangedWidget::idealTextWidth(const QLabel* label)
{
    if (!label || label->isHidden() || label->text().isEmpty())
        return 0;
    int widest = 0;
    for (const QString& line : label->text().split(QLatin1Char('\n')))
        widest = std::max(widest, Appearance::textWidth(label->font(), line));
    return widest + 2 * label->margin();
}

} // namespace orlentis
