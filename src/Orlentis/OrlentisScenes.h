#pragma once

#include "Orlentis/ShellServices.h"
#include "Orlentis/StandardWorkspacePages.h"

#include <QHash>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

namespace orlentis {

class ApplicationCommands;
struct EnterpriseAccountSupport;
class MainWindowFrameKeeper;
class MenuBarExtra;
class OrlentisApp;
class ScenePhaseTracker;

// The windows the user sees at the top level: the single library window ("orlentis-library")
// and the playback windows, one per camera ("camera-playback") or group ("group-playback"),
// keyed by identifier: opening one whose window is open brings that window forward. Also the
// application's commands and the scene-phase wiring. Closing the last window quits as Quit does,
// unless the tray icon shows (the application is then still in reach); with no window and no icon
// left otherwise (the tray went, or the icon was hidden), the library window comes back. Main thread.
class OrlentisScenes : public QObject, public PlaybackSessions {
    Q_OBJECT

public:
    enum class PlaybackKind { camera, group };

    explicit OrlentisScenes(OrlentisApp& app, QObject* parent = nullptr);
    ~OrlentisScenes() override;

    // Presents the library window as at launch and starts following scene phases.
    void launch();
    // A launch for one camera's or group's window: that window first, so that its stream starts
    // while the rest of the application is still being built, and the launch's library window
    // behind it once it has painted a picture (or after kLibraryWindowDelay: a camera that does not
    // answer).
    void launchWithPlayback(PlaybackKind kind, const QUuid& id);
    static constexpr std::chrono::milliseconds kLibraryWindowDelay{1000};

    // Brings the library window forward (de-minimizing it) or reopens it after it was closed;
    // false when it was never shown, so nothing can reopen it.
    bool showLibraryWindow();
    QMainWindow* libraryWindow() const { return m_libraryWindow; }

    QMainWindow* openPlayback(PlaybackKind kind, const QUuid& id);
    QMainWindow* playbackWindow(PlaybackKind kind, const QUuid& id) const;
    QList<QMainWindow*> playbackWindows() const;

    // Stops the playback of every playback window (termination).
    QCoro::Task<void> stopAll() override;
    void setBackgrounded(bool backgrounded) override;

    ApplicationCommands& commands() { return *m_commands; }
    // Whether one of the application's windows is on screen (minimized counts; alerts and sheets
    // over a window, menus and popups do not).
    static bool showsAWindow();
    // The tray icon and its camera panel; made by launch().
    MenuBarExtra* menuBarExtra() const { return m_menuBarExtra; }

    // Replace the stand-in windows as the real views land.
    std::function<QMainWindow*()> makeLibraryWindow;
    std::function<QMainWindow*(const QUuid&)> makeCameraWindow;
    std::function<QMainWindow*(const QUuid&)> makeGroupWindow;
    // The pages the main window hosts (library, camera editor, automations, settings).
    WorkspacePageFactories pages = standardWorkspacePages();
    // Whether the desktop has a tray (tests decide); QSystemTrayIcon's answer when empty.
    std::function<bool()> trayAvailable;
    // The configuration offers over LAN sync the main window asks about; none until LAN sync runs.
    class LanSyncOfferSource* offers = nullptr;

private:
    EnterpriseAccountSupport enterpriseSupport();
    void openSettings();
    // False when the main window first asks about unsaved edits (its answer may quit later).
    bool mayQuit();
    void presentLibraryWindow();
    void makeMenuBarExtra();
    void watchWindowCloses();
    void quitAfterLastWindow();
    void keepInSight();
    bool eventFilter(QObject* watched, QEvent* event) override;

    OrlentisApp& m_app;
    ApplicationCommands* m_commands;
    ScenePhaseTracker* m_phases;
    MenuBarExtra* m_menuBarExtra = nullptr;
    QObject* m_closeWatch = nullptr;
    MainWindowFrameKeeper* m_frames;
    QPointer<QMainWindow> m_libraryWindow;
    bool m_libraryWindowWasShown = false;
    bool m_libraryWindowPainted = false;
    // The window a launch was for, brought forward again once the library window behind it has
    // been mapped and painted (a window manager puts a newly mapped window on top).
    QPointer<QMainWindow> m_launchWindow;
    QHash<QPair<int, QUuid>, QPointer<QMainWindow>> m_playback;
};

} // namespace orlentis
