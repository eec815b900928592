// What a person expects of any window on a Linux desktop: the main window comes back as it was
// left, and the camera and group windows close and go full screen from the keyboard. The
// application as it ships, used through its windows (UserPathSupport.h).

#include "UserPathSupport.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "OrlentisDesign/WindowFit.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

// A launch that leaves the main window as the application placed it.
UserPathApp::Options asLaunched()
{
    UserPathApp::Options options;
    options.windowSize = QSize();
    return options;
}

QString describeRect(const QRect& rect)
{
    return QStringLiteral("%1,%2 %3×%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

const QRect kLeftAt(100, 80, 900, 600);

// The second and third launches: the window opens where the launch before left it.
void reopen(const QString& phase)
{
    UserPathApp shell(asLaunched());
    QMainWindow& window = shell.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    if (phase == u"moved") {
        EXPECT_FALSE(window.isMaximized());
        EXPECT_EQ(describeRect(window.geometry()).toStdString(), describeRect(kLeftAt).toStdString())
            << "the window did not come back where it was left";
        // Maximized and quit: the next launch opens maximized, and returns to this size from there.
        window.showMaximized();
        ASSERT_TRUE(waitUntil([&] { return window.isMaximized(); }));
    } else {
        EXPECT_TRUE(window.isMaximized()) << "the window did not come back maximized";
        window.showNormal();
        ASSERT_TRUE(waitUntil([&] { return !window.isMaximized(); }));
        EXPECT_TRUE(waitUntil([&] { return window.geometry() == kLeftAt; }))
            << "back from maximized at " << describeRect(window.geometry()).toStdString();
    }
}

} // namespace

TEST(UserPath, TheMainWindowComesBackWhereAndAsItWasLeft)
{
    if (QGuiApplication::platformName() == u"offscreen")
        GTEST_SKIP() << "the offscreen platform places and sizes windows itself; the run under a display checks this";
    if (!userPathProcess())
        return;
    if (!userPathPhase().isEmpty()) {
        reopen(userPathPhase());
        return;
    }
    {
        UserPathApp shell(asLaunched());
        QMainWindow& window = shell.window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QSize room = window.screen()->availableGeometry().size() - WindowFit::kFrameAllowance;
        EXPECT_EQ(window.size(), QSize(1200, 800).boundedTo(room)) << "the first launch opens at the default size, within the screen";
        window.setGeometry(kLeftAt);
        ASSERT_TRUE(waitUntil([&] { return window.geometry() == kLeftAt; }));
        ASSERT_TRUE(shell.quit());
    }
    ASSERT_TRUE(runUserPathPhase(QStringLiteral("moved")));
    ASSERT_TRUE(runUserPathPhase(QStringLiteral("maximized")));
}

namespace {

// The texts of the Window menu's items, as a person reads them.
QStringList windowMenuItems(QMainWindow& window)
{
    QStringList texts;
    if (QMenu* menu = window.menuBar()->findChild<QMenu*>(QStringLiteral("windowMenu"))) {
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator() && action->isVisible())
                texts.append(action->text() + (action->shortcut().isEmpty() ? QString() : u'\t' + action->shortcut().toString()));
        }
    }
    return texts;
}

} // namespace

TEST(UserPath, CameraAndGroupWindowsCloseAndGoFullScreenFromTheKeyboard)
{
    if (!userPathProcess())
        return;
    UserPathApp shell;
    OrlentisApp& app = shell.app();
    const CameraRecord porch = rtspCamera(QStringLiteral("Porch"));
    ASSERT_TRUE(finished(app.cameraCatalog().upsert(porch)));
    CameraGroupRecord yard = CameraGroupRecord::make(QUuid::createUuid(), QStringLiteral("Yard"),
                                                     CameraGroupLayoutMode::automatic, 1, {}, {}, {});
    yard.setCameraIDs({porch.id});
    ASSERT_TRUE(finished(app.groupCatalog().upsert(yard)));

    const struct {
        const char* what;
        OrlentisScenes::PlaybackKind kind;
        QUuid id;
    } windows[] = {{"camera window", OrlentisScenes::PlaybackKind::camera, porch.id},
                   {"group window", OrlentisScenes::PlaybackKind::group, yard.id}};
    for (const auto& test : windows) {
        SCOPED_TRACE(test.what);
        QPointer<QMainWindow> window = shell.scenes().openPlayback(test.kind, test.id);
        ASSERT_TRUE(window);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        const QStringList items = windowMenuItems(*window);
        EXPECT_TRUE(items.contains(QStringLiteral("Full Screen\tF11"))) << items.join(u", ").toStdString();
        EXPECT_TRUE(items.contains(QStringLiteral("Close Window\tCtrl+W"))) << items.join(u", ").toStdString();

        ASSERT_TRUE(window->menuBar()->isVisible());
        pressInWindow(*window, Qt::Key_F11);
        ASSERT_TRUE(waitUntil([&] { return window->isFullScreen(); })) << "F11 left the window as it was";
        EXPECT_TRUE(windowMenuItems(*window).contains(QStringLiteral("Exit Full Screen\tF11")));
        // Full screen is the picture alone.
        EXPECT_FALSE(window->menuBar()->isVisible()) << "the menu bar stayed in full screen";
        shell.screenshot(QStringLiteral("full-screen-") + QString::fromUtf8(test.what));
        pressInWindow(*window, Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return !window->isFullScreen(); })) << "Escape did not leave full screen";
        EXPECT_TRUE(waitUntil([&] { return window->menuBar()->isVisible(); })) << "the menu bar did not come back";
        pressInWindow(*window, Qt::Key_F11);
        ASSERT_TRUE(waitUntil([&] { return window->isFullScreen(); }));
        pressInWindow(*window, Qt::Key_F11);
        EXPECT_TRUE(waitUntil([&] { return !window->isFullScreen(); })) << "F11 again did not leave full screen";
        // Escape outside full screen is left to the window's controls: the window stays.
        pressInWindow(*window, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_TRUE(window && window->isVisible());

        pressInWindow(*window, Qt::CTRL | Qt::Key_W);
        EXPECT_TRUE(waitUntil([&] { return !window || !window->isVisible(); })) << "Ctrl+W did not close the window";
        EXPECT_FALSE(shell.scenes().playbackWindow(test.kind, test.id));
    }
    EXPECT_TRUE(shell.window().isVisible()) << "closing a playback window closed the main window";
}

TEST(UserPath, DraggingATileOntoAnotherReordersTheGroupAtOnce)
{
    if (!userPathProcess())
        return;
    UserPathApp shell;
    OrlentisApp& app = shell.app();
    QList<CameraRecord> cameras;
    for (const QString& name : {QStringLiteral("Lobby"), QStringLiteral("Dock"), QStringLiteral("Parking")}) {
        cameras.append(rtspCamera(name));
        ASSERT_TRUE(finished(app.cameraCatalog().upsert(cameras.last())));
    }
    CameraGroupRecord group = CameraGroupRecord::make(QUuid::createUuid(), QStringLiteral("Front"),
                                                      CameraGroupLayoutMode::automatic, 1, {}, {}, {});
    group.setCameraIDs({cameras[0].id, cameras[1].id, cameras[2].id});
    ASSERT_TRUE(finished(app.groupCatalog().upsert(group)));
    const auto order = [&] {
        QStringList names;
        const auto stored = app.groupCatalog().group(group.id);
        for (const auto& entry : stored ? stored->entries : QList<CameraGroupEntry>{}) {
            for (const auto& camera : cameras) {
                if (camera.id == entry.cameraID)
                    names.append(camera.name);
            }
        }
        return names.join(u", ");
    };

    QPointer<QMainWindow> window = shell.scenes().openPlayback(OrlentisScenes::PlaybackKind::group, group.id);
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QWidget* parking = UserPathApp::waitFor(QStringLiteral("mosaicTile-Parking"), 10000, window);
    QWidget* lobby = UserPathApp::waitFor(QStringLiteral("mosaicTile-Lobby"), 10000, window);
    ASSERT_TRUE(parking && lobby);
    QWindow* handle = window->windowHandle();
    const QPoint from = parking->mapTo(window.data(), parking->rect().center());
    const QPoint to = lobby->mapTo(window.data(), lobby->rect().center());

    // Pressed, moved and let go as a person drags with a mouse: no pause before moving. The events
    // go to the window, which finds the widget under the pointer as it does for real input.
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(handle, from + (to - from) * step / 10, 15);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, to, 15);
    EXPECT_TRUE(waitUntil([&] { return order() == u"Parking, Lobby, Dock"; }))
        << "after a drag of Parking onto Lobby the order is " << order().toStdString();
    shell.screenshot(QStringLiteral("mosaic-after-drag"));
}
