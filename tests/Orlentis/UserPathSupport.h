#pragma once

// The harness of the user-path tests: the application started through its standard composition
// (`ShellServices::standard()`, `OrlentisApp`, `OrlentisScenes`), its windows driven by name as a
// person would, and only network endpoints pointed at local fakes through the services' own seams.
//
// A user-path test starts with
//     if (!test::userPathProcess())
//         return;
// which runs the test again in a process of its own inside a network namespace: the application's
// process-wide objects start fresh, as at a real launch, and whatever discovery sends stays on that
// namespace's loopback. The fakes the test starts after that line live in the same namespace.

#include "Orlentis/CameraHomeView.h"
#include "Orlentis/OrlentisApp.h"
#include "Orlentis/OrlentisScenes.h"

#include "Support/TestEnvironment.h"

#include <QAbstractButton>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QMessageBox;

namespace orlentis::test {

// True in the process the test's body runs in: a new one inside a network namespace of its own, or
// without one where namespaces are unavailable (discovery then stays off, see UserPathApp). False
// in the process that started it: the outcome is already reported there, and the test returns.
bool userPathProcess();
// As userPathProcess(), with the application's accessibility tree exported over AT-SPI as under a
// screen reader: the new process talks to a private accessibility bus of its own
// (tests/Support/accessibility_bus.py), so Qt's bridge is active there and reads widgets as they
// are built. Needs a display (the offscreen platform has no bridge) and dbus-daemon.
bool userPathProcessUnderScreenReader();

// The application as it ships, on the test's profile (HOME and the XDG folders of tests/Support).
// Differs from a launch of `orlentis` only where a test must: the account service sends nothing to
// the maker's service and keeps its sign-in in memory (its keyring is the user's), no tray unless
// the test asks for the desktop's own, and outside a network namespace no discovery on the
// machine's networks.
class UserPathApp {
public:
    struct Options {
        // Points the standard services' network endpoints at local fakes, nothing else.
        std::function<void(ShellServices&)> services;
        // The library window's size after launch; an invalid size leaves the size it opened at.
        QSize windowSize{1320, 900};
        // How the application is launched, as `orlentis` alone (the library window) unless given:
        // `orlentis --camera` is `launchWithPlayback`.
        std::function<void(OrlentisApp&, OrlentisScenes&)> launch;
        // Whether the desktop the test runs on decides if there is a tray (its session bus and
        // X server, as for `orlentis`); else there is none.
        bool desktopTray = false;
        // The account model the standard services are built over (one that talks to a local fake
        // of the maker's service); unless given, one that sends nothing and signs in in memory.
        std::function<std::unique_ptr<AccountModel>()> accountModel;
    };

    explicit UserPathApp(Options options);
    UserPathApp();
    // Quits as the menu's Quit does when the test has not; then tears the application down.
    ~UserPathApp();
    UserPathApp(const UserPathApp&) = delete;
    UserPathApp& operator=(const UserPathApp&) = delete;

    OrlentisApp& app() { return *m_app; }
    OrlentisScenes& scenes() { return *m_scenes; }
    // The library window ("orlentis-library").
    CameraHomeView& window();

    // Asks to quit as the menu's Quit does; true once the application allowed termination.
    bool quit(int timeoutMs = 20000);
    bool terminationAllowed() const { return m_terminationAllowed; }

    // The first widget named `objectName` that is visible, under `root` or in any top-level window.
    static QWidget* find(const QString& objectName, QWidget* root = nullptr);
    // As find(), waiting up to `timeoutMs` for it to be shown (pages are built from the event loop).
    static QWidget* waitFor(const QString& objectName, int timeoutMs = 10000, QWidget* root = nullptr);
    template <typename T>
    static T* waitFor(const QString& objectName, int timeoutMs = 10000, QWidget* root = nullptr)
    {
        return qobject_cast<T*>(waitFor(objectName, timeoutMs, root));
    }
    // The first visible button whose accessible name is `accessibleName` (a row, card or segment a
    // person picks by its title), under `root` or in any top-level window, waiting up to `timeoutMs`.
    static QAbstractButton* button(const QString& accessibleName, QWidget* root = nullptr, int timeoutMs = 10000);
    // Clicks the named button once it is shown and enabled; false when it never was.
    static bool click(const QString& objectName, QWidget* root = nullptr, int timeoutMs = 10000);
    static bool click(QAbstractButton* button);
    // Types into the named field as a person does: focus, select all, keys, focus leaves.
    static bool type(const QString& objectName, const QString& text, QWidget* root = nullptr);
    static void type(QLineEdit* field, const QString& text);
    // Lets queued page builds, layouts and paints run.
    static void settle(int ms = 50);

    // Picks a workspace in the window's toolbar ("Cameras", "Automations", "Settings").
    bool openWorkspace(MainWorkspace workspace);
    // Picks an item of the toolbar's Add menu; false when the menu has no such item.
    enum class AddItem { camera, group };
    bool add(AddItem item);

    // Under Xvfb the steps can be looked at: ORLENTIS_SCREENSHOT_DIR names a folder for them.
    void screenshot(const QString& name);

private:
    std::unique_ptr<PlaybackSessionsForwarder> m_playback;
    std::unique_ptr<OrlentisApp> m_app;
    std::unique_ptr<OrlentisScenes> m_scenes;
    bool m_terminationAllowed = false;
};

// A relaunch in a new process: runs the calling test again as `phase` (same network namespace,
// profile and display), with `values` for it to read, and waits for it. True when that run passed.
// The fakes of the calling process stay up meanwhile. In the new process userPathPhase() names the
// phase and userPathValue() reads the values; userPathProcess() returns true there at once.
bool runUserPathPhase(const QString& phase, const QHash<QString, QString>& values = {}, int timeoutMs = 180000);
// As above, and `output` receives everything the phase's process wrote to its standard output and
// error, also after its main() returned. Qt's own messages there start with "qt-" and their type
// ("qt-warning: …").
bool runUserPathPhase(const QString& phase, const QHash<QString, QString>& values, int timeoutMs, QString* output);
// The Qt warnings (and worse) among the lines of a phase's output.
QStringList qtWarningLines(const QString& output);
QString userPathPhase();
QString userPathValue(const QString& key);

// Steps several user paths take, as a person takes them.

// The object name of the widget that holds the keyboard focus, "(none)" when none does.
QString focusedControlName();
// Presses `button` from the keyboard: focused, then Space. False when it never was enabled or
// never took the focus.
bool pressFromKeyboard(QAbstractButton* button);
// As above, for the visible button named `objectName` under `root`.
bool pressFromKeyboard(const QString& objectName, QWidget* root = nullptr);
// Makes `window` the active window, waiting up to 5 s for it.
void activate(QWidget* window);
// Picks `item` from the card's "Actions for …" menu, opened as a click on its button does; with
// `focusButton` the button has the keyboard focus first, as after a person's pick from the keyboard.
// False when there is no such card, menu or item.
bool chooseFromCardMenu(const QString& card, const QString& item, bool focusButton = false);
// A key pressed in `window`: it goes to the widget holding the keyboard focus there, else to the
// window itself.
void pressInWindow(QWidget& window, QKeyCombination key);
// Ctrl+Q typed into `widget` in its active window.
void pressCtrlQ(QWidget* widget);
// Answers `alert` with the button titled `answer`; false when there is no alert or no such button.
bool answer(QMessageBox* alert, const QString& answer);
// The camera editor's discovery: beside the editor when the window is wide enough, else behind
// the editor's discovery row, which this opens. False when the row could not be clicked.
bool openDiscovery();
// Presses the shown button named `objectName` (or `alternative`) until the Protect system editor
// opens: the page may replace a button while its lists load, and a click on the one it replaced
// opens nothing.
bool openProtectSystemEditor(const QString& objectName, const QString& alternative = {}, int timeoutMs = 20000);

} // namespace orlentis::test
