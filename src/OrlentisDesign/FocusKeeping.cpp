#include "OrlentisDesign/FocusKeeping.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QWidget>

namespace orlentis {

namespace {

constexpr const char* kOffKeepingFocus = "orlentisOffKeepingFocus";
constexpr const char* kKeepsFocus = "orlentisKeepsFocusWhenOff";

// A button that may be off while it keeps the focus, as assistive technology meets it: Qt's own
// interface reads the widget's enabled flag, which stays set, and said "enabled" of a button that
// takes no press. Otherwise as Qt reads a button: named by its text, a check box when it is
// checkable, pressed by its action.
class KeptButtonAccessible final : public QAccessibleWidget {
public:
    explicit KeptButtonAccessible(QAbstractButton& button)
        : QAccessibleWidget(&button, QAccessible::Button)
    {
    }

    QAccessible::Role role() const override
    {
        return button()->isCheckable() ? QAccessible::CheckBox : QAccessible::Button;
    }

    QString text(QAccessible::Text text) const override
    {
        if (text == QAccessible::Name && button()->accessibleName().isEmpty()) {
            QString name = button()->text();
            name.remove(QRegularExpression(QStringLiteral("&(?!&)")));
            return name;
        }
        return QAccessibleWidget::text(text);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (isOffKeepingFocus(button()))
            state.disabled = true;
        state.pressed = button()->isDown();
        state.checkable = button()->isCheckable();
        state.checked = button()->isChecked();
        if (auto* push = qobject_cast<QPushButton*>(button()))
            state.defaultButton = push->isDefault();
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (button()->isEnabled() && !isOffKeepingFocus(button()))
            names << (button()->isCheckable() ? toggleAction() : pressAction());
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& actionName) override
    {
        if (actionName == pressAction() || actionName == toggleAction()) {
            if (button()->isEnabled() && !isOffKeepingFocus(button()))
                button()->click();
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(object()); }
};

QAccessibleInterface* keptButtonFactory(const QString&, QObject* object)
{
    auto* button = qobject_cast<QAbstractButton*>(object);
    if (button && button->property(kKeepsFocus).toBool())
        return new KeptButtonAccessible(*button);
    return nullptr;
}

// From the first time a control's state is set: its interface reads the off state from then on.
void markKeeping(QWidget& control)
{
    static const bool installed = [] {
        QAccessible::installFactory(keptButtonFactory);
        return true;
    }();
    Q_UNUSED(installed);
    if (control.property(kKeepsFocus).toBool() || !qobject_cast<QAbstractButton*>(&control))
        return;
    control.setProperty(kKeepsFocus, true);
    if (QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(&control);
        existing && !dynamic_cast<KeptButtonAccessible*>(existing))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

void tellStateChanged(QWidget& control)
{
    QAccessible::State changed;
    changed.disabled = true;
    QAccessibleStateChangeEvent event(&control, changed);
    QAccessible::updateAccessibility(&event);
}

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
                tellStateChanged(*control);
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
    markKeeping(control);
    const bool keeps = !enabled && control.isEnabled() && control.isVisible() && control.window()->focusWidget() == &control;
    if (keeps == isOffKeepingFocus(&control) && control.isEnabled() == (enabled || keeps))
        return;
    if (keeps && !control.findChild<FocusKeeper*>(QStringLiteral("orlentisFocusKeeper"), Qt::FindDirectChildrenOnly))
        new FocusKeeper(control);
    const bool wasOff = isOffKeepingFocus(&control);
    control.setProperty(kOffKeepingFocus, keeps);
    control.setEnabled(enabled || keeps);
    // Qt tells a change of the enabled flag itself; one of the kept state is told here.
    if (wasOff != keeps)
        tellStateChanged(control);
    control.update();
}

bool isOffKeepingFocus(const QWidget* control)
{
    return control && control->property(kOffKeepingFocus).toBool();
}

} // namespace orlentis
