#include "OrlentisDesign/BlockedWindowActivation.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace orlentis {

namespace {

// Whether `ancestor` is `window` or one of the windows it is a transient child of.
bool isWithin(const QWindow* window, const QWindow* ancestor)
{
    for (int depth = 0; window && depth < 32; ++depth, window = window->transientParent()) {
        if (window == ancestor)
            return true;
    }
    return false;
}

// Whether the modal `dialog` blocks `window`: an application-modal one every window but those it
// owns, a window-modal one the window it belongs to and that window's own parents.
bool blocks(const QWidget& dialog, const QWindow* window)
{
    const QWindow* own = dialog.windowHandle();
    if (!own || own == window || !dialog.isVisible())
        return false;
    switch (dialog.windowModality()) {
    case Qt::ApplicationModal:
        return !isWithin(window, own);
    case Qt::WindowModal:
        return isWithin(own->transientParent(), window);
    case Qt::NonModal:
        break;
    }
    return false;
}

QWidget* blockerOf(const QWindow* window)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isModal() && blocks(*widget, window))
            return widget;
    }
    return nullptr;
}

} // namespace

void BlockedWindowActivation::install()
{
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application || application->findChild<BlockedWindowActivation*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    new BlockedWindowActivation(application);
}

BlockedWindowActivation::BlockedWindowActivation(QObject* parent)
    : QObject(parent)
{
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &BlockedWindowActivation::focusWindowChanged);
}

QWidget* BlockedWindowActivation::blockingDialog(const QWindow* window)
{
    QWidget* blocker = window ? blockerOf(window) : nullptr;
    // An alert over a sheet: the alert, which blocks the sheet in turn.
    for (int depth = 0; blocker && depth < 32; ++depth) {
        QWidget* next = blockerOf(blocker->windowHandle());
        if (!next)
            break;
        blocker = next;
    }
    return blocker;
}

void BlockedWindowActivation::focusWindowChanged(QWindow* window)
{
    // A menu or tooltip that takes the keyboard (on Wayland a popup's grab does) belongs to the
    // window that opened it, which is the dialog itself or one it does not block.
    if (!window || window->type() == Qt::Popup || window->type() == Qt::ToolTip)
        return;
    QPointer<QWidget> dialog = blockingDialog(window);
    if (!dialog)
        return;
    // After the activation that is under way has been delivered.
    QTimer::singleShot(0, dialog, [dialog] {
        if (!dialog || !dialog->isVisible() || QApplication::activeWindow() == dialog->window())
            return;
        dialog->raise();
        dialog->activateWindow();
    });
}

} // namespace orlentis
