#pragma once

#include "OrlentisMenuBar/MenuBarCameraPanel.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QScrollArea;
class QSystemTrayIcon;
class QTimer;

namespace orlentis {

// The tray icon and its camera panel. The icon is shown while the tray preference is on and the
// active Space is not a read-only hosted one; activating it toggles the panel, a frameless popup
// placed at the icon (else at the pointer, else at the screen's top-right), never taller than the
// screen. Its menu opens Orlentis or Settings, hides the icon (which switches the preference off)
// or quits. Without a system tray the same panel opens as a tool window from the Window menu, until
// a tray appears (the desktop's tray may start after the application).
class MenuBarExtra : public QObject {
    Q_OBJECT

public:
    struct Context {
        MenuBarCameraPanel::Context panel;
        std::function<void()> openSettings;
        std::function<void()> quit;
        std::function<bool()> hostedSpaceReadOnly;
        // Whether the desktop has a tray; QSystemTrayIcon's answer when empty.
        std::function<bool()> trayAvailable;
        // The application's commands whose shortcuts work in the panel's window too (Quit), also
        // when it is the only window left.
        QList<QAction*> windowActions;
    };

    static constexpr int kScreenMargin = 8;

    explicit MenuBarExtra(Context context, QObject* parent = nullptr);
    ~MenuBarExtra() override;

    // Whether the extra is wanted (preference on, Space writable), shown or not.
    bool isInserted() const;
    bool usesTray() const { return m_usesTray; }
    QSystemTrayIcon* trayIcon() const { return m_tray; }
    QMenu* trayMenu() const { return m_menu; }
    // The panel and its window, built on first use.
    QWidget* panelWindow();
    MenuBarCameraPanel* panel();

    void togglePanel();
    void showPanel();
    void hidePanel();
    // Re-reads whether the extra is wanted (after a Space or managed change).
    void updateInsertion();
    // Without a tray: asks again whether there is one now, and moves to it if so. Runs by itself
    // when a StatusNotifier watcher appears on the session bus and every few seconds.
    void lookForTray();

    // Whether the desktop offers a tray now, asked so that a StatusNotifier host starting later
    // can still be used.
    static bool desktopHasTray();

    // Where a panel of `size` goes: under (or above, near the bottom) the tray icon's rectangle,
    // else at the pointer, else the top-right corner of the screen; always inside the screen.
    static QPoint panelPosition(QSize size, std::optional<QRect> iconGeometry, std::optional<QPoint> cursor,
                                QRect screen);

Q_SIGNALS:
    void insertionChanged(bool inserted);

private:
    bool trayAvailable() const;
    void adoptTray();
    void watchForTray();
    void ensurePanel();
    void placeWindow();
    void fitWindow();

    Context m_context;
    bool m_usesTray = false;
    QSystemTrayIcon* m_tray = nullptr;
    QMenu* m_menu = nullptr;
    QPointer<QWidget> m_window;
    QScrollArea* m_scroll = nullptr;
    MenuBarCameraPanel* m_panel = nullptr;
    QElapsedTimer m_sinceHidden;
    QTimer* m_trayPoll = nullptr;
    QObject* m_trayWatcher = nullptr;
};

} // namespace orlentis
