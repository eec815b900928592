#pragma once

#include "OrlentisMenuBar/MenuBarCameraPanel.h"

#include <QElapsedTimer>
#include <QIcon>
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
// or quits. Without a system tray the same panel opens as a tool window from the Window menu; the
// extra follows a tray that appears later (the desktop's tray may start after the application)
// or goes away (the panel restarting or leaving), moving between the two.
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
    // Whether the icon is in the desktop's tray now: a tray is there and the extra is wanted.
    bool showsTrayIcon() const { return m_usesTray && isInserted(); }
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

    // With a tray: asks whether it is still there, and moves back to the tool window if not. Runs
    // by itself when the StatusNotifier watcher leaves the session bus and every few seconds.
    void checkTrayStillThere();

    // Whether the desktop offers a tray now, asked so that a StatusNotifier host starting later
    // can still be used.
    static bool desktopHasTray();
    // The tray icon: the theme's symbolic icon of the application by name, which a StatusNotifier
    // host draws in its panel's colours, else a light glyph in a dark rim that shows on a dark
    // panel and on a light one alike.
    static QIcon statusIcon();
    static constexpr auto kSymbolicIconName = "com.tessmor.Orlentis-symbolic";

    // Where a panel of `size` goes: under (or above, near the bottom) the tray icon's rectangle,
    // else at the pointer, else the top-right corner of the screen; always inside the screen.
    static QPoint panelPosition(QSize size, std::optional<QRect> iconGeometry, std::optional<QPoint> cursor,
                                QRect screen);

Q_SIGNALS:
    void insertionChanged(bool inserted);
    // The desktop's tray came or went: usesTray() changed.
    void trayChanged(bool usesTray);

private:
    bool trayAvailable() const;
    void adoptTray();
    void dropTray();
    void watchForTray();
    void watchTray();
    void stopWatching();
    void dropPanelWindow();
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
