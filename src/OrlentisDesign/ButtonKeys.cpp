#include "OrlentisDesign/ButtonKeys.h"

#include "NimbraCore/ProcessWide.h"
#include "OrlentisDesign/DialogKeys.h"
#include "OrlentisDesign/FocusKeeping.h"
#include "OrlentisDesign/ToggleSwitch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPointer>
#include <QRadioButton>

namespace orlentis {

namespace {

bool isPlainReturn(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
}

class ReturnWatch final : public QObject {
public:
    explicit ReturnWatch(QObject* parent)
        : QObject(parent)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || watched != QApplication::focusWidget())
            return false;
        auto& key = static_cast<QKeyEvent&>(*event);
        auto* button = qobject_cast<QAbstractButton*>(watched);
        // A button under dialog keys is theirs to answer (they press the primary for a choice).
        if (!button || !isPlainReturn(key) || DialogKeys::governing(*button)
            || !ButtonKeys::takesReturn(*button, false))
            return false;
        key.accept();
        // A held key would press again and again, into whatever shows next.
        if (!key.isAutoRepeat())
            ButtonKeys::press(*button);
        return true;
    }
};

struct ReturnWatchOfProcess {
    QPointer<ReturnWatch> filter;
    ~ReturnWatchOfProcess() { delete filter.data(); }
};

ReturnWatchOfProcess& returnWatchOfProcess()
{
    static nimbra::ProcessWide<ReturnWatchOfProcess> watch([] { return std::make_shared<ReturnWatchOfProcess>(); },
                                            nimbra::ProcessWide<ReturnWatchOfProcess>::Forgotten::releaseOld);
    return *watch;
}

} // namespace

bool ButtonKeys::takesReturn(const QAbstractButton& button, bool insideDialogKeys)
{
    // A box or switch is a choice everywhere: Return on it is not Space.
    if (qobject_cast<const QCheckBox*>(&button) || qobject_cast<const QRadioButton*>(&button)
        || qobject_cast<const ToggleSwitch*>(&button))
        return false;
    return !insideDialogKeys || !button.isCheckable();
}

void ButtonKeys::press(QAbstractButton& button)
{
    if (!button.isEnabled() || isOffKeepingFocus(&button))
        return;
    // As Space: pressed (a menu button opens its menu there), released, clicked. The press may
    // free the button.
    button.click();
}

void ButtonKeys::watch()
{
    auto* application = QCoreApplication::instance();
    ReturnWatchOfProcess& watch = returnWatchOfProcess();
    if (watch.filter || !application)
        return;
    watch.filter = new ReturnWatch(application);
    application->installEventFilter(watch.filter);
}

} // namespace orlentis
