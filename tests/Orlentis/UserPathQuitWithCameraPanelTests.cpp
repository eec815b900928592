// Quitting with every kind of window open: the main window on Settings, a camera's window, a group's
// mosaic and the Camera Panel, which opens from the Window menu as a window of its own on a desktop
// without a tray. The application as it ships, used through its windows (UserPathSupport.h).

#include "UserPathPeers.h"
#include "UserPathSupport.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "Orlentis/OrlentisApplicationDelegate.h"
#include "OrlentisMenuBar/MenuBarCameraGrid.h"
#include "OrlentisMenuBar/MenuBarCameraPanel.h"
#include "OrlentisMenuBar/MenuBarExtra.h"
#include "OrlentisMenuBar/MenuBarPreferences.h"
#include "OrlentisPlayback/CameraGroupPlaybackView.h"
#include "OrlentisPlayback/CameraGroupPlaybackViewModel.h"
#include "OrlentisPlaybackWindows/CameraGroupPlaybackWindow.h"

#include "Support/TestCamera.h"

#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

constexpr int kPictureDeadlineMs = 60000;

// Ctrl+Q typed into `window` while it is the active window, as a person presses it.
void pressCtrlQInWindow(QWidget* window)
{
    activate(window);
    pressInWindow(*window, Qt::ControlModifier | Qt::Key_Q);
    UserPathApp::settle();
}

// Picks the item `objectName` of the window's menu `menuName`, as a person does.
bool pickFromMenu(QMainWindow* window, const QString& menuName, const QString& objectName)
{
    auto* menu = window->menuBar()->findChild<QMenu*>(menuName);
    if (!menu)
        return false;
    for (QAction* action : menu->actions()) {
        if (action->objectName() == objectName && action->isVisible() && action->isEnabled()) {
            action->trigger();
            UserPathApp::settle();
            return true;
        }
    }
    return false;
}

// Clicks the library card of that name until its window opens: the library lays its cards out again
// as the catalogs publish, and takes one launch at a time.
QMainWindow* playFromLibrary(UserPathApp& shell, const QString& cardName, const QString& title,
                             OrlentisScenes::PlaybackKind kind, const QUuid& id)
{
    QMainWindow* window = nullptr;
    waitUntil([&] {
        if ((window = shell.scenes().playbackWindow(kind, id)))
            return true;
        for (auto* card : shell.window().findChildren<LibraryLaunchCard*>(cardName)) {
            if (card->isVisible() && card->accessibleName() == title && !shell.window().model().launchingTarget()) {
                QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, card->height() / 3));
                break;
            }
        }
        UserPathApp::settle(200);
        return (window = shell.scenes().playbackWindow(kind, id)) != nullptr;
    }, 20000);
    return window;
}

bool groupPlays(QMainWindow* window)
{
    auto* view = window ? window->findChild<CameraGroupPlaybackView*>() : nullptr;
    if (!view || view->viewModel().items().size() != 2)
        return false;
    return std::ranges::all_of(view->viewModel().items(),
                               [](const CameraPlaybackSessionModel* item) { return item->hasReceivedVideoFrame(); });
}

bool panelPlays(MenuBarCameraPanel* panel)
{
    const auto sessions = panel->model().sessions();
    return panel->model().isOpen() && sessions.size() == 1 && sessions.front()->hasReceivedVideoFrame()
        && panel->grid()->tiles().size() == 1;
}

// Two cameras in a group playing in its mosaic, the second also in its own window, the first
// chosen for the panel and playing there, the main window on Settings; then the quit named by the
// phase, and the whole teardown of the application.
void openEveryWindowAndQuit(const QString& how)
{
    UserPathApp shell;
    OrlentisApp& app = shell.app();
    // Every phase opens the profile the one before it left: the same records again.
    CameraRecord front = rtspCamera(QStringLiteral("Front"), userPathValue(QStringLiteral("front")));
    front.id = QUuid(userPathValue(QStringLiteral("frontID")));
    CameraRecord yard = rtspCamera(QStringLiteral("Yard"), userPathValue(QStringLiteral("yard")));
    yard.id = QUuid(userPathValue(QStringLiteral("yardID")));
    CameraGroupRecord group;
    group.id = QUuid(userPathValue(QStringLiteral("groupID")));
    group.name = QStringLiteral("Outside");
    group.setCameraIDs({front.id, yard.id});
    ASSERT_TRUE(finished(app.cameraCatalog().upsert(front)));
    ASSERT_TRUE(finished(app.cameraCatalog().upsert(yard)));
    ASSERT_TRUE(finished(app.groupCatalog().upsert(group)));
    // Settings › Menu Bar: the panel shown, with the first camera.
    app.menuBarPreferences().setEnabled(true);
    app.menuBarPreferences().setCamera(front.id, true);

    QMainWindow* mosaic = playFromLibrary(shell, QStringLiteral("group-card"), group.name, OrlentisScenes::PlaybackKind::group, group.id);
    ASSERT_TRUE(mosaic) << "the group opened no window";
    mosaic->resize(800, 500);
    QMainWindow* single = playFromLibrary(shell, QStringLiteral("camera-card"), yard.name, OrlentisScenes::PlaybackKind::camera, yard.id);
    ASSERT_TRUE(single) << "the camera opened no window";
    single->resize(640, 400);

    ASSERT_TRUE(shell.openWorkspace(MainWorkspace::settings));

    // Window › Camera Panel: without a tray, a window of its own.
    ASSERT_TRUE(pickFromMenu(&shell.window(), QStringLiteral("windowMenu"), QStringLiteral("cameraPanel")))
        << "the Window menu offers the Camera Panel";
    MenuBarExtra* extra = shell.scenes().menuBarExtra();
    ASSERT_TRUE(extra);
    QWidget* panelWindow = extra->panelWindow();
    ASSERT_TRUE(waitUntil([&] { return panelWindow->isVisible(); })) << "the panel's window shows";

    EXPECT_TRUE(waitUntil([&] { return groupPlays(mosaic); }, kPictureDeadlineMs)) << "the group plays";
    EXPECT_TRUE(waitUntil([&] { return showsPicture(single); }, kPictureDeadlineMs)) << "the camera's window plays";
    EXPECT_TRUE(waitUntil([&] { return panelPlays(extra->panel()); }, kPictureDeadlineMs)) << "the panel plays";
    shell.screenshot(QStringLiteral("quit-every-window-") + how);

    if (how == u"panelAloneCtrlQ") {
        // The panel left as the only window: its Ctrl+Q has no other window to come from.
        // Each window is deleted once closed.
        QList<QPointer<QMainWindow>> others{mosaic, single, shell.scenes().libraryWindow()};
        for (const auto& window : others)
            window->close();
        ASSERT_TRUE(waitUntil([&] { return std::ranges::none_of(others, [](const auto& window) { return bool(window); }); }));
        ASSERT_TRUE(panelWindow->isVisible());
    }
    if (how == u"panelCtrlQ" || how == u"panelAloneCtrlQ")
        pressCtrlQInWindow(panelWindow);
    else if (how == u"mainCtrlQ")
        pressCtrlQInWindow(&shell.window());
    else
        ASSERT_TRUE(pickFromMenu(single, QStringLiteral("applicationMenu"), QStringLiteral("quit")));
    ASSERT_TRUE(waitUntil([&] { return shell.terminationAllowed(); }, 20000)) << "the quit (" << how.toStdString() << ") is taken";
    EXPECT_FALSE(app.applicationDelegate().awaitingReply());
}

} // namespace

// Every way to quit ends the process cleanly with every kind of window open: the panel neither
// lays out tiles nor plays again while it is torn down, and Ctrl+Q works in its window as in the
// others. Each way runs in a fresh process, which the teardown of the application must let end.
TEST(UserPath, QuittingWithEveryKindOfWindowOpenEndsCleanly)
{
    if (!userPathProcess())
        return;
    if (!userPathPhase().isEmpty()) {
        openEveryWindowAndQuit(userPathPhase());
        return;
    }
    TestCamera front;
    TestCamera yard;
    ASSERT_NE(front.port(), 0);
    ASSERT_NE(yard.port(), 0);
    const QHash<QString, QString> values{
        {QStringLiteral("front"), front.url()},
        {QStringLiteral("yard"), yard.url()},
        {QStringLiteral("frontID"), QUuid::createUuid().toString()},
        {QStringLiteral("yardID"), QUuid::createUuid().toString()},
        {QStringLiteral("groupID"), QUuid::createUuid().toString()},
    };
    for (const QString& how : {QStringLiteral("panelCtrlQ"), QStringLiteral("panelAloneCtrlQ"), QStringLiteral("mainCtrlQ"),
                             QStringLiteral("menuQuit")}) {
        SCOPED_TRACE(how.toStdString());
        EXPECT_TRUE(runUserPathPhase(how, values));
    }
}
