#pragma once

#include <QObject>

class QWidget;
class QWindow;

namespace orlentis {

// A press on a window that a modal dialog or sheet blocks brings that dialog back to the front and
// gives it the keyboard: a compositor that does not keep a child above its parent (Wayland leaves
// stacking to it) would otherwise leave the dialog behind a window that ignores every click. The
// press reaches the app as the blocked window's activation. Installed once on the application.
class BlockedWindowActivation : public QObject {
    Q_OBJECT

public:
    // Follows the application's focus window from now on; a second install does nothing.
    static void install();
    // The shown modal dialog that blocks `window` and is itself blocked by none, or null.
    static QWidget* blockingDialog(const QWindow* window);

private:
    explicit BlockedWindowActivation(QObject* parent);
    void focusWindowChanged(QWindow* window);
};

} // namespace orlentis
