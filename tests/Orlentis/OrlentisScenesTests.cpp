#include "CameraPlayback/LiveVideoDisplayView.h"
#include "Orlentis/CameraHomeView.h"
#include "Orlentis/OrlentisScenes.h"

#include "Orlentis/ApplicationCommands.h"
#include "Orlentis/OrlentisApplicationDelegate.h"
#include "Orlentis/ScenePhaseTracker.h"
#include "OrlentisDesign/WindowFit.h"
#include "OrlentisPlaybackWindows/PlaybackWindowActivity.h"
#include "OrlentisShellSeams/SettingsRequests.h"
#include "RecordedApp.h"

#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include <tuple>

using namespace orlentis;
using namespace orlentis::test;

namespace {

TEST(OrlentisScenesTest, TheLibraryWindowAtLaunchRunsTheStartUpWork)
{
    RecordedApp recorded;
    OrlentisScenes scenes(*recorded.app);
    recorded.take();
    scenes.launch();
    QMainWindow* library = scenes.libraryWindow();
    ASSERT_TRUE(library && library->isVisible());
    EXPECT_EQ(library->windowTitle(), QStringLiteral("Orlentis"));
    EXPECT_EQ(library->objectName(), QStringLiteral("orlentis-library"));
    // Its own size where the screen has room (the test screen has less).
    const QSize room = library->screen()->availableGeometry().size() - WindowFit::kFrameAllowance;
    EXPECT_EQ(library->size(), QSize(1200, 800).boundedTo(room));
    const QStringList log = recorded.take();
    EXPECT_EQ(log.mid(0, 2), (QStringList{QStringLiteral("managed.start"), QStringLiteral("onvif.start")}));
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
}

TEST(OrlentisScenesTest, PlaybackWindowsAreKeyedByIdentifier)
{
    RecordedApp recorded;
    OrlentisScenes scenes(*recorded.app);
    scenes.launch();
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    QMainWindow* first = scenes.openPlayback(OrlentisScenes::PlaybackKind::camera, a);
    EXPECT_EQ(scenes.openPlayback(OrlentisScenes::PlaybackKind::camera, a), first) << "the same camera twice: one window";
    QMainWindow* second = scenes.openPlayback(OrlentisScenes::PlaybackKind::camera, b);
    EXPECT_NE(second, first);
    QMainWindow* group = scenes.openPlayback(OrlentisScenes::PlaybackKind::group, a);
    EXPECT_NE(group, first) << "a group and a camera with the same identifier are different windows";
    EXPECT_EQ(scenes.playbackWindows().size(), 3);
    EXPECT_EQ(first->objectName(), QStringLiteral("camera-playback"));
    EXPECT_EQ(group->objectName(), QStringLiteral("group-playback"));
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Orlentis")) << "an unknown camera: the placeholder";
    // An identifier that was never in the library is not said to have been removed from it.
    for (const auto& [window, title, description] :
         {std::tuple{first, "No Such Camera", "No camera in the library has this identifier."},
          std::tuple{group, "No Such Group", "No group in the library has this identifier."}}) {
        auto* missing = window->findChild<QLabel*>(QStringLiteral("placeholderTitle"));
        auto* said = window->findChild<QLabel*>(QStringLiteral("placeholderDescription"));
        ASSERT_TRUE(missing && said);
        EXPECT_EQ(missing->text(), QString::fromUtf8(title));
        EXPECT_EQ(said->text(), QString::fromUtf8(description));
    }

    first->close();
    EXPECT_FALSE(scenes.playbackWindow(OrlentisScenes::PlaybackKind::camera, a));
    QMainWindow* reopened = scenes.openPlayback(OrlentisScenes::PlaybackKind::camera, a);
    EXPECT_TRUE(reopened && reopened->isVisible());
}

// A launch for a camera opens its window first; the library window and the start-up work follow
// once a picture has been painted, or after the delay when none comes.
TEST(OrlentisScenesTest, ALaunchForACameraOpensItsWindowBeforeTheLibrary)
{
    for (const bool picture : {true, false}) {
        SCOPED_TRACE(picture ? "a picture painted" : "no picture");
        RecordedApp recorded;
        OrlentisScenes scenes(*recorded.app);
        recorded.take();
        const QUuid camera = QUuid::createUuid();
        scenes.launchWithPlayback(OrlentisScenes::PlaybackKind::camera, camera);
        QMainWindow* playback = scenes.playbackWindow(OrlentisScenes::PlaybackKind::camera, camera);
        ASSERT_TRUE(playback && playback->isVisible());
        QCoreApplication::processEvents();
        EXPECT_FALSE(scenes.libraryWindow());
        EXPECT_FALSE(recorded.take().contains(QStringLiteral("managed.start"))) << "the start-up work waits too";

        if (picture) {
            Q_EMIT LiveVideoDisplayView::firstPictureNotifier().firstPicturePainted();
            QCoreApplication::processEvents();
        } else {
            QTest::qWait(int(OrlentisScenes::kLibraryWindowDelay.count()) / 2);
            EXPECT_FALSE(scenes.libraryWindow());
            QTest::qWait(int(OrlentisScenes::kLibraryWindowDelay.count()));
        }
        ASSERT_TRUE(scenes.libraryWindow());
        EXPECT_TRUE(scenes.libraryWindow()->isVisible());
        EXPECT_TRUE(recorded.take().contains(QStringLiteral("managed.start")));
        EXPECT_TRUE(playback->isVisible());

        // Later pictures and the delay's end present nothing again.
        QMainWindow* library = scenes.libraryWindow();
        Q_EMIT LiveVideoDisplayView::firstPictureNotifier().firstPicturePainted();
        QTest::qWait(int(OrlentisScenes::kLibraryWindowDelay.count()) + 100);
        EXPECT_EQ(scenes.libraryWindow(), library);
        EXPECT_FALSE(recorded.take().contains(QStringLiteral("managed.start")));
    }
}

TEST(OrlentisScenesTest, ShowLibraryWindowRaisesRestoresOrReopens)
{
    RecordedApp recorded;
    OrlentisScenes scenes(*recorded.app);
    EXPECT_FALSE(scenes.showLibraryWindow()) << "never shown: nothing to reopen";
    EXPECT_TRUE(recorded.app->applicationDelegate().handleReopen()) << "so the default handling applies";

    scenes.launch();
    scenes.libraryWindow()->showMinimized();
    EXPECT_TRUE(scenes.showLibraryWindow());
    EXPECT_FALSE(scenes.libraryWindow()->isMinimized());

    recorded.take();
    scenes.libraryWindow()->close(); // deleted on close
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(scenes.libraryWindow());
    EXPECT_FALSE(recorded.app->applicationDelegate().handleReopen()) << "reopened, so nothing else to do";
    ASSERT_TRUE(scenes.libraryWindow() && scenes.libraryWindow()->isVisible());
    EXPECT_TRUE(recorded.log->contains(QStringLiteral("onvif.start"))) << "the start-up work runs again on each show";
}

TEST(OrlentisScenesTest, CommandsAndMenus)
{
    RecordedApp recorded;
    OrlentisScenes scenes(*recorded.app);
    scenes.launch();
    ApplicationCommands& commands = scenes.commands();
    EXPECT_EQ(commands.checkForUpdates()->text(), QStringLiteral("Check for Updates\u2026"));
    EXPECT_FALSE(commands.checkForUpdates()->isEnabled()) << "no updater";
    EXPECT_FALSE(commands.checksAutomatically()->isEnabled());
    EXPECT_FALSE(commands.checkForUpdates()->isVisible()) << "this build has no updater: no update items";
    EXPECT_FALSE(commands.checksAutomatically()->isVisible());
    EXPECT_EQ(commands.settings()->text(), QStringLiteral("Settings\u2026"));
    EXPECT_EQ(commands.settings()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(commands.showMainWindow()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_0));
    EXPECT_EQ(commands.quit()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    QMainWindow* playback = scenes.openPlayback(OrlentisScenes::PlaybackKind::camera, QUuid::createUuid());
    for (QMainWindow* window : {scenes.libraryWindow(), playback}) {
        QStringList menus;
        for (QAction* action : window->menuBar()->actions())
            menus.append(action->text());
        EXPECT_EQ(menus, (QStringList{QStringLiteral("&Orlentis"), QStringLiteral("&Window")}));
    }

    // The main window takes each request and shows Settings at its current section.
    auto* home = qobject_cast<CameraHomeView*>(scenes.libraryWindow());
    ASSERT_TRUE(home);
    commands.settings()->trigger();
    EXPECT_FALSE(recorded.app->settingsRequests().pending()) << "the main window consumed the request";
    EXPECT_EQ(home->model().workspace(), MainWorkspace::settings);
    EXPECT_EQ(home->model().settingsSection(), QStringLiteral("account"));

    commands.setSettingsAvailable(false);
    EXPECT_FALSE(commands.settings()->isVisible());
    EXPECT_FALSE(commands.settings()->isEnabled());

    commands.quit()->trigger();
    EXPECT_TRUE(recorded.app->applicationDelegate().isTerminating());
    EXPECT_FALSE(scenes.openPlayback(OrlentisScenes::PlaybackKind::camera, QUuid::createUuid()))
        << "no playback starts once a quit is under way";
}

// An editor page holding unsaved edits.
class UnsavedPage final : public HostedPage {
public:
    using HostedPage::HostedPage;
    bool hasUnsavedChanges() const override { return true; }
};

TEST(OrlentisScenesTest, QuittingWithUnsavedEditsAsksFirst)
{
    RecordedApp recorded;
    OrlentisScenes scenes(*recorded.app);
    scenes.pages.cameraEditor = [](const CameraEditorPageInputs&, QWidget* parent) -> HostedPage* {
        return new UnsavedPage(parent);
    };
    scenes.launch();
    auto* home = qobject_cast<CameraHomeView*>(scenes.libraryWindow());
    ASSERT_TRUE(home);
    home->model().openCameraEditor(CameraEditorPage{});
    ASSERT_TRUE(home->model().hasUnsavedChanges());
    auto& delegate = recorded.app->applicationDelegate();
    const auto discardAlert = [&]() -> QMessageBox* {
        QMessageBox* box = home->alert();
        return box && box->objectName() == QStringLiteral("discard-alert") ? box : nullptr;
    };
    const auto press = [](QMessageBox* box, const QString& title) {
        for (QAbstractButton* button : box->buttons())
            if (button->text() == title)
                return button->click();
        ADD_FAILURE() << "no button " << title.toStdString();
    };

    scenes.commands().quit()->trigger();
    ASSERT_TRUE(discardAlert());
    EXPECT_FALSE(delegate.isTerminating());
    press(discardAlert(), QStringLiteral("Keep Editing"));
    QTest::qWait(0);
    EXPECT_FALSE(delegate.isTerminating()) << "Keep Editing keeps the application running";
    EXPECT_TRUE(home->model().hasUnsavedChanges());

    scenes.commands().quit()->trigger();
    press(discardAlert(), QStringLiteral("Discard Changes"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return delegate.isTerminating(); }, 2000)) << "Discard Changes quits";

}

TEST(ScenePhaseTrackerTest, DerivesThePhaseFromTheWindowsOnScreen)
{
    ScenePhaseTracker tracker;
    QList<ScenePhase> reported;
    QObject::connect(&tracker, &ScenePhaseTracker::phaseChanged, [&](ScenePhase phase) { reported.append(phase); });
    tracker.start();
    EXPECT_TRUE(waitUntil([&] { return !reported.isEmpty(); })) << "the phase at start is reported";
    const auto settled = [&] { return waitUntil([&] { return reported.last() == ScenePhaseTracker::currentPhase(); }); };

    QWidget window;
    window.show();
    EXPECT_TRUE(settled());
    EXPECT_NE(reported.last(), ScenePhase::background) << "a window on screen";
    window.showMinimized();
    window.hide();
    QCoreApplication::processEvents();
    EXPECT_TRUE(settled());
    if (QGuiApplication::applicationState() != Qt::ApplicationActive) {
        EXPECT_EQ(reported.last(), ScenePhase::background) << "nothing on screen and not active";
    }
    // Reports are coalesced: consecutive reports always differ.
    for (qsizetype index = 1; index < reported.size(); ++index)
        EXPECT_NE(reported[index], reported[index - 1]);
}

TEST(PlaybackWindowActivityTest, CountsInputOfItsOwnWindowOnly)
{
    QWidget window;
    auto* child = new QWidget(&window);
    child->resize(200, 100);
    window.resize(200, 100);
    QWidget other;
    other.resize(100, 100);
    window.show();
    other.show();
    int calls = 0;
    new PlaybackWindowActivity(child, [&] { ++calls; });

    QTest::mousePress(child, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_GE(calls, 1);
    calls = 0;
    QTest::mouseRelease(child, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(calls, 0) << "a release alone does not count";
    QTest::keyClick(child, Qt::Key_A);
    EXPECT_GE(calls, 1);
    calls = 0;
    QTest::keyPress(child, Qt::Key_Shift);
    EXPECT_EQ(calls, 0) << "a modifier alone does not count";
    QTest::mousePress(&other, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::keyClick(&other, Qt::Key_B);
    EXPECT_EQ(calls, 0) << "another window's input does not count";
}

} // namespace
