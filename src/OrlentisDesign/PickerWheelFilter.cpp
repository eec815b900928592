#include "OrlentisDesign/PickerWheelFilter.h"

#include "NimbraCore/ProcessWide.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>
#include <QWidget>

namespace orlentis {

PickerWheelFilter& PickerWheelFilter::shared()
{
    static auto* filter = new nimbra::ProcessWide<PickerWheelFilter>(
        [] { return nimbra::neverDeleted(new PickerWheelFilter); });
    return **filter;
}

bool PickerWheelFilter::isPicker(const QWidget& widget)
{
    if (qobject_cast<const QComboBox*>(&widget) || qobject_cast<const QAbstractSpinBox*>(&widget))
        return true;
    return qobject_cast<const QAbstractSlider*>(&widget) && !qobject_cast<const QScrollBar*>(&widget);
}

void PickerWheelFilter::guard(QWidget& widget)
{
    if (!isPicker(widget))
        return;
    // The wheel would otherwise focus the picker on its way past, and the next notch would change it.
    if (widget.focusPolicy() == Qt::WheelFocus)
        widget.setFocusPolicy(Qt::StrongFocus);
    widget.installEventFilter(&shared());
}

void PickerWheelFilter::unguard(QWidget& widget)
{
    widget.removeEventFilter(&shared());
}

bool PickerWheelFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel)
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->hasFocus())
        return false;
    // Ignored and stopped here: QApplication hands an ignored wheel on to the parent, which scrolls.
    event->ignore();
    return true;
}

} // namespace orlentis
