#pragma once

#include <QAction>
#include <QObject>

#include <functional>

class QMainWindow;

namespace orlentis {

// The application's commands, declared once and shared by the menus of every window (a Linux
// window carries its own menu bar): update checks, Settings…, Show Main Window, Quit. Ctrl stands
// where a Mac would use Command.
class ApplicationCommands : public QObject {
    Q_OBJECT

public:
    struct Handlers {
        std::function<void()> checkForUpdates;
        std::function<void(bool)> setChecksAutomatically;
        std::function<void()> openSettings;
        std::function<void()> showMainWindow;
        std::function<void()> quit;
        std::function<void()> showCameraPanel;
    };

    explicit ApplicationCommands(Handlers handlers, QObject* parent = nullptr);

    QAction* checkForUpdates() const { return m_checkForUpdates; }
    QAction* checksAutomatically() const { return m_checksAutomatically; }
    QAction* settings() const { return m_settings; }
    QAction* showMainWindow() const { return m_showMainWindow; }
    QAction* quit() const { return m_quit; }
    QAction* cameraPanel() const { return m_cameraPanel; }

    // Without an updater both update items are hidden (and inert); the toggle keeps the current value.
    void setUpdatesAvailable(bool available, bool checksAutomatically);
    // The managed viewer has no Settings item at all (and so no Ctrl+,).
    void setSettingsAvailable(bool available);
    // The Window menu's "Camera Panel" stands in for the tray icon where the desktop has no tray.
    void setCameraPanelAvailable(bool available);

    // Adds the "Orlentis" and "Window" menus to a window's menu bar.
    void installMenus(QMainWindow& window) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handlers m_handlers;
    QAction* m_checkForUpdates;
    QAction* m_checksAutomatically;
    QAction* m_settings;
    QAction* m_showMainWindow;
    QAction* m_quit;
    QAction* m_cameraPanel;
};

} // namespace orlentis
