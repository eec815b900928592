// Closing the last window, on a desktop without a tray and on one whose tray comes and goes: the
// application as it ships (UserPathSupport.h) on a session bus of its own, finding its tray as
// `orlentis` does, with a StatusNotifier watcher only where the test starts one.

#include "UserPathSupport.h"

#include "Orlentis/OrlentisApplicationDelegate.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/SettingsNotice.h"
#include "OrlentisMenuBar/MenuBarExtra.h"
#include "OrlentisMenuBar/MenuBarPreferences.h"
#include "OrlentisSettings/MenuBarSettingsView.h"

#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <optional>

using namespace orlentis;
using namespace orlentis::test;

namespace {

constexpr int kDeadlineMs = 20000;
constexpr char kOwnBusVariable[] = "ORLENTIS_TEST_OWN_SESSION_BUS";

// tests/Support/status_notifier.py: a bus of its own ("bus") or a tray's watcher on it ("watcher").
class SessionHelper {
public:
    explicit SessionHelper(const QString& mode)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Debian's interpreter: another python3 on the PATH may lack the GLib bindings.
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(ORLENTIS_SOURCE_DIR "/tests/Support/status_notifier.py"), mode});
        waitUntil([&] { return output().contains('\n') || m_process.state() == QProcess::NotRunning; }, kDeadlineMs);
    }
    ~SessionHelper() { stop(); }
    SessionHelper(const SessionHelper&) = delete;
    SessionHelper& operator=(const SessionHelper&) = delete;

    bool ready() { return output().startsWith("ready"); }
    // What follows "ready " on its first line: the bus's address.
    QByteArray address()
    {
        const QByteArray text = output();
        return text.mid(6, text.indexOf('\n') - 6);
    }
    QByteArray output()
    {
        m_output += m_process.readAllStandardOutput();
        return m_output;
    }
    // Closes its input, which ends it; the watcher's name leaves the bus with it.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

// As userPathProcess(), on a session bus of its own with nothing on it: no tray, as on a desktop
// without one, until the test starts a watcher there.
bool userPathProcessOnOwnSessionBus()
{
    if (qEnvironmentVariable(kOwnBusVariable) == u"1")
        return userPathProcess();
    SessionHelper bus(QStringLiteral("bus"));
    if (!bus.ready()) {
        ADD_FAILURE() << "no session bus: " << bus.output().toStdString();
        return false;
    }
    const QByteArray previous = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address());
    qputenv(kOwnBusVariable, "1");
    const bool here = userPathProcess();
    qunsetenv(kOwnBusVariable);
    if (previous.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", previous);
    return here;
}

bool windowMenuOffersCameraPanel(QMainWindow& window)
{
    auto* menu = window.menuBar()->findChild<QMenu*>(QStringLiteral("windowMenu"));
    if (!menu)
        return false;
    return std::ranges::any_of(menu->actions(), [](const QAction* action) {
        return action->objectName() == u"cameraPanel" && action->isVisible() && action->isEnabled();
    });
}

// Settings › Menu Bar: whether it says that this desktop has no tray, and where the panel is.
std::optional<bool> menuBarPageSaysNoTray(UserPathApp& shell)
{
    if (!shell.openWorkspace(MainWorkspace::settings))
        return std::nullopt;
    if (!UserPathApp::click(UserPathApp::button(QStringLiteral("Menu Bar"), shell.window().currentPage())))
        return std::nullopt;
    auto* view = qobject_cast<MenuBarSettingsView*>(UserPathApp::waitFor(QStringLiteral("settings.menuBar")));
    if (!view || !view->noTrayNotice())
        return std::nullopt;
    SettingsNotice* notice = view->noTrayNotice();
    EXPECT_EQ(notice->titleLabel()->text(), QStringLiteral("This desktop has no tray"));
    EXPECT_TRUE(notice->messageLabel()->text().contains(QStringLiteral("Window \u203a Camera Panel")))
        << notice->messageLabel()->text().toStdString();
    return notice->isVisible();
}

QPointer<QMainWindow> closeLibraryWindow(UserPathApp& shell)
{
    QPointer<QMainWindow> library = shell.scenes().libraryWindow();
    if (library)
        library->close();
    return library;
}

// The library window closed with no other window open, and the application still running after
// the event loop had its turns: the quit would have started within them.
bool staysAfterTheLastWindow(UserPathApp& shell)
{
    QPointer<QMainWindow> library = closeLibraryWindow(shell);
    if (!waitUntil([&] { return !library || !library->isVisible(); }, kDeadlineMs))
        return false;
    UserPathApp::settle(1000);
    return !shell.app().applicationDelegate().isTerminating() && !shell.terminationAllowed();
}

void closeTheLastWindow(const QString& phase)
{
    const bool trayAtLaunch = phase == u"trayAtLaunch";
    std::optional<SessionHelper> watcher;
    if (trayAtLaunch) {
        watcher.emplace(QStringLiteral("watcher"));
        ASSERT_TRUE(watcher->ready()) << watcher->output().toStdString();
    }
    UserPathApp::Options options;
    options.desktopTray = true;
    UserPathApp shell(std::move(options));
    MenuBarPreferences& menuBar = shell.app().menuBarPreferences();
    menuBar.setEnabled(phase != u"noTraySwitchOff");
    MenuBarExtra* extra = shell.scenes().menuBarExtra();
    ASSERT_TRUE(extra);

    if (phase == u"noTraySwitchOn" || phase == u"noTraySwitchOff") {
        EXPECT_FALSE(extra->usesTray());
        EXPECT_EQ(windowMenuOffersCameraPanel(shell.window()), menuBar.isEnabled());
        EXPECT_EQ(menuBarPageSaysNoTray(shell), std::optional<bool>(true));
        shell.screenshot(QStringLiteral("last-window-no-tray-") + phase);
        closeLibraryWindow(shell);
        EXPECT_TRUE(waitUntil([&] { return shell.terminationAllowed(); }, kDeadlineMs))
            << "closing the last window left the application running with no tray icon";
        return;
    }

    if (phase == u"trayComesAndGoes") {
        EXPECT_EQ(menuBarPageSaysNoTray(shell), std::optional<bool>(true));
        watcher.emplace(QStringLiteral("watcher"));
        ASSERT_TRUE(watcher->ready()) << watcher->output().toStdString();
    }
    ASSERT_TRUE(waitUntil([&] { return extra->showsTrayIcon(); }, kDeadlineMs)) << "the tray was not taken";
    EXPECT_TRUE(waitUntil([&] { return watcher->output().contains("\nitem "); }, kDeadlineMs))
        << "the icon never registered with the tray: " << watcher->output().toStdString();
    EXPECT_FALSE(windowMenuOffersCameraPanel(shell.window()));
    EXPECT_EQ(menuBarPageSaysNoTray(shell), std::optional<bool>(false));
    ASSERT_TRUE(staysAfterTheLastWindow(shell)) << "the tray icon shows: closing the last window does not quit";

    if (trayAtLaunch) {
        // Hidden from its own menu with no window open: the library window comes back to show it.
        auto* hide = extra->trayMenu()->findChild<QAction*>(QStringLiteral("trayHide"));
        ASSERT_TRUE(hide);
        hide->trigger();
        EXPECT_FALSE(menuBar.isEnabled());
    } else {
        // The panel leaves: the icon goes with it, and so would the last way back to the application.
        watcher->stop();
        EXPECT_TRUE(waitUntil([&] { return !extra->usesTray(); }, kDeadlineMs)) << "the tray's leaving was missed";
    }
    ASSERT_TRUE(waitUntil([&] { return shell.scenes().libraryWindow() && shell.scenes().libraryWindow()->isVisible(); },
                          kDeadlineMs))
        << "no window and no icon left, and the library window did not come back";
    EXPECT_EQ(windowMenuOffersCameraPanel(shell.window()), menuBar.isEnabled());
    if (!trayAtLaunch) {
        EXPECT_EQ(menuBarPageSaysNoTray(shell), std::optional<bool>(true));
    }
    closeLibraryWindow(shell);
    EXPECT_TRUE(waitUntil([&] { return shell.terminationAllowed(); }, kDeadlineMs))
        << "with the icon gone, closing the last window quits";
}

} // namespace

// Without a tray icon, closing the last window quits as Quit does, with the Menu Bar switch on or
// off; with one, the application stays in the tray. A tray that comes or goes while it runs is
// followed, and a tray icon that goes while no window shows brings the library window back.
TEST(UserPath, ClosingTheLastWindowQuitsUnlessTheTrayIconShows)
{
    if (!userPathProcessOnOwnSessionBus())
        return;
    if (!userPathPhase().isEmpty()) {
        closeTheLastWindow(userPathPhase());
        return;
    }
    QStringList phases{QStringLiteral("noTraySwitchOn"), QStringLiteral("noTraySwitchOff")};
    // Qt's StatusNotifier icons need a platform theme of the desktop's (xcb); offscreen has none.
    if (QGuiApplication::platformName() == u"xcb")
        phases << QStringLiteral("trayAtLaunch") << QStringLiteral("trayComesAndGoes");
    else
        std::cout << "the tray's cases run on the xcb platform only\n";
    for (const QString& phase : phases) {
        SCOPED_TRACE(phase.toStdString());
        EXPECT_TRUE(runUserPathPhase(phase));
    }
}
