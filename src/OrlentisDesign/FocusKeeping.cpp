#include "OrlentisDesign/FocusKeeping.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace orlentis {

namespace {

constexpr const char* kOffKeepingFocus = "orlentisOffKeepingFocus";

// Holds a kept control's presses back, and turns it off once the focus has gone elsewhere in its
// window (a window that is only deactivated keeps its focus widget).
class FocusKeeper final : public QObject {
public:
    explicit FocusKeeper(QWidget& control)
        : QObject(&control)
    {
        setObjectName(QStringLiteral("orlentisFocusKeeper"));
        control.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* control = static_cast<QWidget*>(watched);
        if (!isOffKeepingFocus(control))
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Space:
            case Qt::Key_Select:
            case Qt::Key_Return:
            case Qt::Key_Enter:
                return true;
            default:
                return false;
            }
        case QEvent::FocusOut:
        case QEvent::Hide:
            if (control->window()->focusWidget() != control || event->type() == QEvent::Hide) {
                control->setProperty(kOffKeepingFocus, false);
                control->setEnabled(false);
            }
            return false;
        default:
            return false;
        }
    }
};

} // namespace

void setEnabledKeepingFocus(QWidget& control, bool enabled)
{
    const bool keeps = !enabled && control.isEnabled() && control.isVisible() && control.window()->focusWidget() == &control;
    if (keeps == isOffKeepingFocus(&control) && control.isEnabled() == (enabled || keeps))
        return;
    if (keeps && !control.findChild<FocusKeeper*>(QStringLiteral("orlentisFocusKeeper"), Qt::FindDirectChildrenOnly))
        new FocusKeeper(control);
    control.setProperty(kOffKeepingFocus, keeps);
    control.setEnabled(enabled || keeps);
    control.update();
}

bool isOffKeepingFocus(const QWidget* control)
{
    return control && control->property(kOffKeepingFocus).toBool();
}

} // namespace orlentis
