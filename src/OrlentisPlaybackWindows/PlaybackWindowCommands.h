#pragma once

#include <QObject>

class QAction;
class QMainWindow;
class QShortcut;

namespace orlentis {

// The commands a desktop gives every window, for a camera or group window: "Close Window" (Ctrl+W)
// and "Full Screen" (F11), which reads "Exit Full Screen" while the window fills the screen, where
// Escape also leaves it and the menu bar is hidden. The shortcuts work as soon as the window is
// made; addToWindowMenu() puts both in the window's Window menu. Owned by the window.
class PlaybackWindowCommands : public QObject {
    Q_OBJECT

public:
    explicit PlaybackWindowCommands(QMainWindow& window);

    QAction* closeWindow() const { return m_close; }
    QAction* fullScreen() const { return m_fullScreen; }

    // After the application's menus were installed on the window (they come after construction).
    void addToWindowMenu();
    void toggleFullScreen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update();

    QMainWindow& m_window;
    QAction* m_close;
    QAction* m_fullScreen;
    QShortcut* m_leaveFullScreen;
    bool m_wasMaximized = false;
};

} // namespace orlentis
