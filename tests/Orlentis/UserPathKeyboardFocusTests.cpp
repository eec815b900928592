// Keyboard focus stays in the page when a control it was on goes away or a dialog over the page
// closes: never on the toolbar's workspace buttons, where the next Space would switch workspace.
// The application as it ships, used through its windows (UserPathSupport.h).

#include "UserPathPeers.h"
#include "UserPathSupport.h"

#include "CameraPersistence/AutoStartTarget.h"
#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "CameraPersistence/RhombusOrganizationCatalog.h"
#include "Orlentis/MainWindowModel.h"
#include "OrlentisPlayback/CameraPictureInPictureCoordinator.h"
#include "OrlentisPlayback/CameraPlaybackView.h"
#include "OrlentisPlaybackWindows/CameraPlaybackWindow.h"
#include "OrlentisShellSeams/AutoStartPreferences.h"
#include "Support/FakeOnvifDevice.h"
#include "Support/TestCamera.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

// Whether the keyboard focus is on a control of the window's page.
bool focusInThePage(UserPathApp& shell)
{
    QWidget* focused = QApplication::focusWidget();
    QWidget* page = shell.window().currentPage();
    return focused && page && focused->window() == &shell.window() && page->isAncestorOf(focused) && focused->isVisible();
}

// Types into the field from the keyboard, as a person does, then presses Tab.
void typeThenPressTab(QLineEdit* field, const QString& text)
{
    field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Tab);
}

} // namespace

TEST(UserPath, TabFromThisComputersNameKeepsTheFocusInThePage)
{
    if (QGuiApplication::platformName() == u"offscreen")
        GTEST_SKIP() << "window activation needs a display; the run under a display checks this";
    if (!userPathProcess())
        return;
    UserPathApp shell;
    shell.window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shell.window()));
    ASSERT_TRUE(shell.openWorkspace(MainWorkspace::settings));
    ASSERT_TRUE(shell.click(shell.button(QStringLiteral("Account"), shell.window().currentPage())));
    auto* field = UserPathApp::waitFor<QLineEdit>(QStringLiteral("deviceNameField"));
    ASSERT_TRUE(field);

    // The last name typed as it is already: Save never shows, and Tab leaves the page's last field.
    for (const QString& name : {QStringLiteral("Desk 2"), QStringLiteral("Desk 3"), QStringLiteral("Desk 4"),
                                QStringLiteral("Desk 4")}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_NO_FATAL_FAILURE(typeThenPressTab(field, name));
        // The name is kept as the field is left, and its Save button goes.
        ASSERT_TRUE(waitUntil([&] { return !UserPathApp::find(QStringLiteral("deviceNameSave")); }, 10000));
        UserPathApp::settle(200);
        EXPECT_TRUE(focusInThePage(shell)) << "focus on " << focusedControlName().toStdString();
        EXPECT_FALSE(focusedControlName().startsWith(u"workspace-")) << "Space would now switch workspace";
        // Tab moves on: it never leaves the focus where it was.
        EXPECT_NE(QApplication::focusWidget(), field) << "Tab did not move from the name";
    }
    shell.screenshot(QStringLiteral("focus-after-computer-name"));
}

namespace {

// The object of the last focus event sent to assistive technology: what a screen reader reads
// as focused.
QPointer<QObject> g_lastAccessibleFocus;

void recordAccessibleFocus(QAccessibleEvent* event)
{
    if (event->type() == QAccessible::Focus)
        g_lastAccessibleFocus = event->object();
}

} // namespace

TEST(UserPath, AScreenReaderFollowsTheFocusOnFromThisComputersName)
{
    if (QGuiApplication::platformName() == u"offscreen")
        GTEST_SKIP() << "window activation needs a display; the run under a display checks this";
    if (!userPathProcessUnderScreenReader())
        return;
    UserPathApp shell;
    // In place of the bridge's own: the events are what the bridge would send.
    QAccessible::installUpdateHandler(recordAccessibleFocus);
    ASSERT_TRUE(QAccessible::isActive());
    shell.window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shell.window()));
    ASSERT_TRUE(shell.openWorkspace(MainWorkspace::settings));
    ASSERT_TRUE(shell.click(shell.button(QStringLiteral("Account"), shell.window().currentPage())));
    auto* field = UserPathApp::waitFor<QLineEdit>(QStringLiteral("deviceNameField"));
    ASSERT_TRUE(field);

    // How a person leaves a name typed: each ends with Tab, the first Tab after the rename.
    struct Way {
        const char* what;
        std::function<void()> beforeTab;
    };
    const std::vector<Way> ways{
        {"typed, then Tab", [] {}},
        {"typed, Escape, then Tab", [&] { QTest::keyClick(field, Qt::Key_Escape); }},
        {"typed, Return, then Tab", [&] { QTest::keyClick(field, Qt::Key_Return); }},
        {"typed, Save clicked, then Tab",
         [&] {
             auto* save = UserPathApp::waitFor<QAbstractButton>(QStringLiteral("deviceNameSave"));
             ASSERT_TRUE(save);
             QTest::mouseClick(save, Qt::LeftButton);
             // The name is kept and the focus stays where the person typed it.
             ASSERT_TRUE(waitUntil([&] { return !UserPathApp::find(QStringLiteral("deviceNameSave")); }, 10000));
             EXPECT_EQ(QApplication::focusWidget(), field) << "focus on " << focusedControlName().toStdString();
         }},
    };
    int typed = 0;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        field->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
        field->selectAll();
        const QString name = QStringLiteral("Desk %1").arg(++typed);
        QTest::keyClicks(field, name);
        ASSERT_TRUE(UserPathApp::waitFor<QAbstractButton>(QStringLiteral("deviceNameSave")));
        ASSERT_NO_FATAL_FAILURE(way.beforeTab());
        QTest::keyClick(field, Qt::Key_Tab);
        ASSERT_TRUE(waitUntil([&] { return !UserPathApp::find(QStringLiteral("deviceNameSave")); }, 10000));
        UserPathApp::settle(200);
        EXPECT_EQ(shell.app().accountModel().automationDeviceName(), name) << "the name was not kept";

        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        EXPECT_NE(focused, field) << "Tab did not move from the name";
        EXPECT_TRUE(focusInThePage(shell)) << "focus on " << focusedControlName().toStdString();
        // What a screen reader was told last is where the focus is, on a control it can show.
        auto* told = qobject_cast<QWidget*>(g_lastAccessibleFocus.data());
        EXPECT_EQ(told, focused) << "a screen reader reads "
                                 << (told ? told->objectName().toStdString() + " " + std::to_string(told->width()) + "×"
                                                + std::to_string(told->height()) + (told->isVisible() ? "" : ", hidden")
                                          : std::string("nothing"))
                                 << " as focused; the focus is on " << focusedControlName().toStdString();
    }
    QAccessible::installUpdateHandler(nullptr);
}

// At launch, with or without the camera window Auto Start opens over it, the library window's
// focus is in its page: the toolbar's first workspace button took it, and the next Space there
// switches workspace.
namespace {

void expectTheLibraryWindowOpensWithTheFocusInItsPage(bool autoStart)
{
    const CameraRecord porch = rtspCamera(QStringLiteral("Porch"), QStringLiteral("rtsp://127.0.0.1:9/porch"));
    UserPathApp::Options options;
    options.launch = [&](OrlentisApp& app, OrlentisScenes& scenes) {
        ASSERT_TRUE(finished(app.cameraCatalog().upsert(porch)));
        if (autoStart)
            app.autoStartPreferences().setTarget(AutoStartTarget::camera(porch.id));
        scenes.launch();
    };
    UserPathApp shell(options);
    if (autoStart) {
        QMainWindow* played = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            played = shell.scenes().playbackWindow(OrlentisScenes::PlaybackKind::camera, porch.id);
            return played && played->isVisible();
        })) << "Auto Start opened no camera window";
        // The person closes the camera and is back in the library window, which a window manager
        // activates; the suite's display has none.
        played->close();
        shell.window().activateWindow();
    }
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shell.window()));
    UserPathApp::settle(200);
    EXPECT_TRUE(focusInThePage(shell)) << "focus on " << focusedControlName().toStdString();
    EXPECT_FALSE(focusedControlName().startsWith(u"workspace-")) << "Space would now switch workspace";
}

} // namespace

TEST(UserPath, TheLibraryWindowOpensWithTheFocusInItsPage)
{
    if (QGuiApplication::platformName() == u"offscreen")
        GTEST_SKIP() << "window activation needs a display; the run under a display checks this";
    if (!userPathProcess())
        return;
    expectTheLibraryWindowOpensWithTheFocusInItsPage(false);
}

TEST(UserPath, BehindTheCameraAutoStartPlaysTheLibraryWindowKeepsTheFocusInItsPage)
{
    if (QGuiApplication::platformName() == u"offscreen")
        GTEST_SKIP() << "window activation needs a display; the run under a display checks this";
    if (!userPathProcess())
        return;
    expectTheLibraryWindowOpensWithTheFocusInItsPage(true);
}

TEST(UserPath, SavingASheetFromTheKeyboardKeepsTheFocusInThePage)
{
    if (QGuiApplication::platformName() == u"offscreen")
        GTEST_SKIP() << "window activation needs a display; the run under a display checks this";
    if (!userPathProcess())
        return;
    UserPathApp shell;
    const CameraRecord porch = rtspCamera(QStringLiteral("Porch"));
    ASSERT_TRUE(finished(shell.app().cameraCatalog().upsert(porch)));
    CameraGroupRecord front = CameraGroupRecord::make(QUuid::createUuid(), QStringLiteral("Front"),
                                                      CameraGroupLayoutMode::automatic, 1, {}, {}, {});
    front.entries = {CameraGroupEntry::make(QUuid::createUuid(), porch.id, 1, false)};
    ASSERT_TRUE(finished(shell.app().groupCatalog().upsert(front)));
    shell.window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shell.window()));

    struct Sheet {
        const char* what;
        // Opens the sheet from the page and fills it; the name of its Save and of the sheet.
        std::function<void()> open;
        QString save;
        QString sheet;
        // Saved with Return in this field, else with Space on Save.
        QString returnIn = {};
        // The control the focus goes back to, when it is the one the sheet was opened from.
        QString owner = {};
    };
    // From the keyboard, as a person opens it: the card's actions menu, then Edit; a new name typed.
    const auto editGroup = [&](const QString& name, const QString& renamed) {
        auto* actions = qobject_cast<QToolButton*>(shell.button(QStringLiteral("Actions for ") + name));
        ASSERT_TRUE(actions && actions->menu());
        actions->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitUntil([&] { return actions->hasFocus(); }));
        QMenu* menu = actions->menu();
        QTimer::singleShot(0, menu, [menu] {
            for (QAction* action : menu->actions()) {
                if (action->text() == QStringLiteral("Edit")) {
                    menu->close();
                    action->trigger();
                }
            }
        });
        actions->showMenu();
        auto* field = UserPathApp::waitFor<QLineEdit>(QStringLiteral("group-name"));
        ASSERT_TRUE(field);
        field->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(field->window()));
        ASSERT_TRUE(shell.type(QStringLiteral("group-name"), renamed));
    };
    // The renamed group's card is built anew, its actions button with it.
    const Sheet sheets[] = {
        {"Edit Group saved with Return", [&] { editGroup(QStringLiteral("Front"), QStringLiteral("Front Door")); },
         QStringLiteral("group-save"), QStringLiteral("camera-group-editor"), QStringLiteral("group-name"),
         QStringLiteral("Actions for Front Door")},
        {"Edit Group saved with Save", [&] { editGroup(QStringLiteral("Front Door"), QStringLiteral("Front Porch")); },
         QStringLiteral("group-save"), QStringLiteral("camera-group-editor"), {},
         QStringLiteral("Actions for Front Porch")},
        {"UniFi Protect system",
         [&] {
             ASSERT_TRUE(shell.add(UserPathApp::AddItem::camera));
             ASSERT_TRUE(shell.click(QStringLiteral("connectionKind.uniFiProtect")));
             ASSERT_TRUE(openDiscovery());
             ASSERT_TRUE(openProtectSystemEditor(QStringLiteral("unifi.empty.addSystem"), QStringLiteral("unifi.addSystem")));
             QWidget* editor = UserPathApp::waitFor(QStringLiteral("unifi.systemEditor"));
             ASSERT_TRUE(editor);
             editor->window()->activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(editor->window()));
             ASSERT_TRUE(shell.type(QStringLiteral("unifi.systemEditor.name"), QStringLiteral("Console")));
             ASSERT_TRUE(shell.type(QStringLiteral("unifi.systemEditor.host"), QStringLiteral("127.0.0.1")));
             ASSERT_TRUE(shell.type(QStringLiteral("unifi.systemEditor.port"), QStringLiteral("9")));
             ASSERT_TRUE(shell.type(QStringLiteral("unifi.systemEditor.apiKey"), QStringLiteral("key")));
         },
         QStringLiteral("unifi.systemEditor.save"), QStringLiteral("unifi.systemEditor")},
    };
    for (const Sheet& sheet : sheets) {
        SCOPED_TRACE(sheet.what);
        ASSERT_NO_FATAL_FAILURE(sheet.open());
        auto* save = qobject_cast<QAbstractButton*>(UserPathApp::waitFor(sheet.save));
        ASSERT_TRUE(save && save->isEnabled());
        if (!sheet.returnIn.isEmpty()) {
            QWidget* field = UserPathApp::find(sheet.returnIn);
            ASSERT_TRUE(field);
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            ASSERT_TRUE(pressFromKeyboard(save));
        }
        ASSERT_TRUE(waitUntil([&] { return !UserPathApp::find(sheet.sheet); }, 10000));
        // The sheet's window gone, the main window is active again (a window manager gives it
        // back), with its focus where the application left it.
        shell.window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&shell.window()));
        UserPathApp::settle(500);
        EXPECT_TRUE(focusInThePage(shell)) << "focus on " << focusedControlName().toStdString();
        EXPECT_FALSE(focusedControlName().startsWith(u"workspace-")) << "Space would now switch workspace";
        if (!sheet.owner.isEmpty()) {
            QWidget* focused = QApplication::focusWidget();
            EXPECT_EQ((focused ? focused->accessibleName() : QString()).toStdString(), sheet.owner.toStdString());
        }
        shell.screenshot(QStringLiteral("focus-after-") + QString::fromLatin1(sheet.what).replace(u' ', u'-'));
    }
}

// A camera window opened with Return shows the focus ring on its picture, where the focus is; one
// opened with the pointer does not.
TEST(UserPath, ACameraWindowOpenedFromTheKeyboardShowsItsPicturesFocusRing)
{
    if (QGuiApplication::platformName() == u"offscreen")
        GTEST_SKIP() << "window activation needs a display; the run under a display checks this";
    if (!userPathProcess())
        return;
    UserPathApp shell;
    const CameraRecord porch = rtspCamera(QStringLiteral("Porch"), QStringLiteral("rtsp://127.0.0.1:9/porch"));
    const CameraRecord yard = rtspCamera(QStringLiteral("Yard"), QStringLiteral("rtsp://127.0.0.1:9/yard"));
    ASSERT_TRUE(finished(shell.app().cameraCatalog().upsert(porch)));
    ASSERT_TRUE(finished(shell.app().cameraCatalog().upsert(yard)));
    activate(&shell.window());

    const auto openedWindow = [](const QString& name) -> QWidget* {
        QWidget* found = nullptr;
        waitUntil([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == u"camera-playback" && top->isVisible() && top->windowTitle().contains(name))
                    found = top;
            return found && found->isActiveWindow();
        }, 15000);
        return found;
    };
    const auto ringShows = [](QWidget* window) {
        auto* ring = window->findChild<QWidget*>(QStringLiteral("pictureFocusRing"));
        return ring && waitUntil([&] { return ring->isVisible(); }, 3000);
    };

    const auto cardOf = [&](const QString& name) -> QWidget* {
        QWidget* found = nullptr;
        waitUntil([&] {
            for (QWidget* card : shell.window().findChildren<QWidget*>(QStringLiteral("camera-card")))
                if (card->isVisible() && card->accessibleName() == name)
                    found = card;
            return found != nullptr;
        });
        return found;
    };
    QWidget* card = cardOf(QStringLiteral("Porch"));
    ASSERT_TRUE(card);
    card->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return card->hasFocus(); }));
    QTest::keyClick(card, Qt::Key_Return);
    QWidget* byKey = openedWindow(QStringLiteral("Porch"));
    ASSERT_TRUE(byKey) << "Return opened no camera window";
    EXPECT_EQ(focusedControlName(), QStringLiteral("videoArea"));
    EXPECT_TRUE(ringShows(byKey)) << "no ring on the picture of a window opened with Return";
    shell.screenshot(QStringLiteral("camera-window-opened-with-return"));

    // The library takes one launch at a time.
    ASSERT_TRUE(waitUntil([&] { return !shell.window().model().launchingTarget(); }, 15000));
    activate(&shell.window());
    QWidget* yardCard = cardOf(QStringLiteral("Yard"));
    ASSERT_TRUE(yardCard);
    // A click on the card's picture.
    const QPointF at(yardCard->width() / 2.0, 20);
    const QPointF global = yardCard->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(yardCard, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(yardCard, &release);
    QWidget* byPointer = openedWindow(QStringLiteral("Yard"));
    ASSERT_TRUE(byPointer) << "a click opened no camera window";
    UserPathApp::settle(200);
    auto* ring = byPointer->findChild<QWidget*>(QStringLiteral("pictureFocusRing"));
    ASSERT_TRUE(ring);
    EXPECT_FALSE(ring->isVisible()) << "a ring on the picture of a window opened with a click";
}

TEST(UserPath, AGroupWindowGivesTheFocusToNoControlByItself)
{
    if (QGuiApplication::platformName() == u"offscreen")
        GTEST_SKIP() << "window activation needs a display; the run under a display checks this";
    if (!userPathProcess())
        return;
    UserPathApp shell;
    // Two cameras that refuse: their tiles fail after a few seconds and show their error buttons.
    const CameraRecord gate = rtspCamera(QStringLiteral("Gate"), QStringLiteral("rtsp://127.0.0.1:9/gate"));
    const CameraRecord shed = rtspCamera(QStringLiteral("Shed"), QStringLiteral("rtsp://127.0.0.1:9/shed"));
    ASSERT_TRUE(finished(shell.app().cameraCatalog().upsert(gate)));
    ASSERT_TRUE(finished(shell.app().cameraCatalog().upsert(shed)));
    CameraGroupRecord yard = CameraGroupRecord::make(QUuid::createUuid(), QStringLiteral("Yard"),
                                                     CameraGroupLayoutMode::automatic, 1, {}, {}, {});
    yard.setCameraIDs({gate.id, shed.id});
    ASSERT_TRUE(finished(shell.app().groupCatalog().upsert(yard)));
    activate(&shell.window());

    QWidget* card = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* candidate : shell.window().findChildren<QWidget*>(QStringLiteral("group-card")))
            if (candidate->isVisible() && candidate->accessibleName() == yard.name)
                card = candidate;
        return card != nullptr;
    }));
    card->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return card->hasFocus(); }));
    QTest::keyClick(card, Qt::Key_Return);
    QWidget* window = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        window = shell.scenes().playbackWindow(OrlentisScenes::PlaybackKind::group, yard.id);
        return window && window->isVisible() && window->isActiveWindow();
    }, 15000)) << "Return opened no group window";
    // Opened from the keyboard, the window's first focus is on no control of a tile.
    const QString first = focusedControlName();
    EXPECT_EQ(first, QStringLiteral("groupPlaybackView"));
    // What a screen reader says on opening: the mosaic that holds the focus by its group's name.
    QAccessibleInterface* mosaic = QApplication::focusWidget() ? QAccessible::queryAccessibleInterface(QApplication::focusWidget()) : nullptr;
    ASSERT_TRUE(mosaic);
    EXPECT_EQ(mosaic->text(QAccessible::Name), QStringLiteral("Yard cameras"));

    // The tiles fail with no key pressed: the focus stays where the window put it.
    QWidget* issue = nullptr;
    EXPECT_TRUE(waitUntil([&] {
        for (QWidget* button : window->findChildren<QWidget*>(QStringLiteral("tileIssueButton")))
            if (button->isVisible())
                issue = button;
        return issue != nullptr;
    }, 30000)) << "no tile failed";
    UserPathApp::settle(1500);
    EXPECT_EQ(focusedControlName(), first) << "the focus moved with no key pressed";
    for (QWidget* button : window->findChildren<QWidget*>(QStringLiteral("tileIssueButton")))
        EXPECT_FALSE(button->hasFocus()) << "a failing tile took the focus by itself";
    shell.screenshot(QStringLiteral("group-window-failing-tiles"));

    // Renamed while open, the mosaic reads the new name.
    CameraGroupRecord renamed = *shell.app().groupCatalog().group(yard.id);
    renamed.name = QStringLiteral("Back Yard");
    ASSERT_TRUE(finished(shell.app().groupCatalog().upsert(renamed)));
    QWidget* view = window->findChild<QWidget*>(QStringLiteral("groupPlaybackView"));
    ASSERT_TRUE(view);
    EXPECT_TRUE(waitUntil([&] { return view->accessibleName() == QStringLiteral("Back Yard cameras"); }))
        << "the mosaic reads " << view->accessibleName().toStdString();
}

namespace {

// Return on the named button, as a person presses it with the focus on it.
bool returnOn(QAbstractButton* button)
{
    if (!button || !waitUntil([&] { return button->isEnabled() && button->isVisible(); }))
        return false;
    activate(button->window());
    button->setFocus(Qt::TabFocusReason);
    if (!waitUntil([&] { return button->hasFocus(); }, 5000))
        return false;
    QTest::keyClick(button, Qt::Key_Return);
    return true;
}

} // namespace

// "Find on your network" in the Add Camera page goes as the side panel shows discovery: pressed
// from the keyboard, the focus goes into the panel's filter, not to the next section's Transport.
TEST(UserPath, FindOnYourNetworkFromTheKeyboardTakesTheFocusIntoTheSidePanel)
{
    if (QGuiApplication::platformName() == u"offscreen")
        GTEST_SKIP() << "window activation needs a display; the run under a display checks this";
    if (!userPathProcess())
        return;
    UserPathApp shell;
    activate(&shell.window());
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        SCOPED_TRACE(key == Qt::Key_Space ? "Space" : "Return");
        shell.window().model().openCameraEditor(CameraEditorPage{});
        // The panel shows discovery until a Connect shows its details; the row brings it back.
        auto* endpoint = UserPathApp::waitFor<QLineEdit>(QStringLiteral("camera.endpoint"));
        ASSERT_TRUE(endpoint);
        endpoint->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(endpoint, QStringLiteral("http://127.0.0.1:9/onvif/device_service"));
        ASSERT_TRUE(UserPathApp::click(QStringLiteral("camera.connect")));
        auto* row = qobject_cast<QAbstractButton*>(UserPathApp::waitFor(QStringLiteral("camera.discovery")));
        ASSERT_TRUE(row);
        ASSERT_TRUE(waitUntil([&] { return row->isVisible(); }));
        row->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitUntil([&] { return row->hasFocus(); }));
        QTest::keyClick(row, key);
        QWidget* panel = UserPathApp::find(QStringLiteral("camera.sidePanel"));
        ASSERT_TRUE(panel);
        EXPECT_TRUE(waitUntil([&] {
            QWidget* focused = QApplication::focusWidget();
            return focused && panel->isAncestorOf(focused) && qobject_cast<QLineEdit*>(focused) && focused->isVisible();
        })) << "focus on " << focusedControlName().toStdString();
        // Leave the page as it came, for the next key.
        shell.window().model().closeCameraEditor(true);
        ASSERT_TRUE(waitUntil([] { return !UserPathApp::find(QStringLiteral("camera.discovery")); }));
    }
}

// Return presses a focused button outside a dialog as Space does, and a row chosen, a form opened
// or closed leaves the focus in the page: never on the toolbar's workspace picker.
TEST(UserPath, ReturnPressesTheFocusedButtonAndTheFocusStaysInThePage)
{
    if (QGuiApplication::platformName() == u"offscreen")
        GTEST_SKIP() << "window activation needs a display; the run under a display checks this";
    if (!userPathProcess())
        return;
    UserPathApp shell;
    const CameraRecord porch = rtspCamera(QStringLiteral("Porch"), QStringLiteral("rtsp://127.0.0.1:9/porch"));
    ASSERT_TRUE(finished(shell.app().cameraCatalog().upsert(porch)));
    activate(&shell.window());

    // The toolbar's Add menu button opens its menu.
    auto* add = qobject_cast<QToolButton*>(UserPathApp::waitFor(QStringLiteral("add-menu")));
    ASSERT_TRUE(add && add->menu());
    QMenu* addMenu = add->menu();
    bool menuShown = false;
    QTimer::singleShot(0, addMenu, [&] {
        waitUntil([&] { return addMenu->isVisible(); }, 5000);
        menuShown = addMenu->isVisible();
        addMenu->close();
    });
    ASSERT_TRUE(returnOn(add));
    UserPathApp::settle();
    EXPECT_TRUE(menuShown) << "Return on Add did not open its menu";

    // Settings › Playback: Return on "Auto Start: …" opens the picker, Return on a row chooses it,
    // and the focus is back on the row that opened the picker.
    ASSERT_TRUE(shell.openWorkspace(MainWorkspace::settings));
    ASSERT_TRUE(shell.click(shell.button(QStringLiteral("Playback"), shell.window().currentPage())));
    ASSERT_TRUE(returnOn(qobject_cast<QAbstractButton*>(UserPathApp::waitFor(QStringLiteral("auto-start-selection")))));
    QWidget* picker = UserPathApp::waitFor(QStringLiteral("auto-start-picker"));
    ASSERT_TRUE(picker) << "Return on Auto Start opened no picker";
    QAbstractButton* option = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (auto* row : picker->findChildren<QAbstractButton*>(QStringLiteral("auto-start-option")))
            if (row->isVisible() && row->accessibleName() == porch.name)
                option = row;
        return option != nullptr;
    }));
    ASSERT_TRUE(returnOn(option));
    EXPECT_TRUE(waitUntil([&] {
        const auto& target = shell.app().autoStartPreferences().target();
        return target && target->id == porch.id;
    })) << "Return on a row did not choose it";
    EXPECT_TRUE(waitUntil([&] { return !UserPathApp::find(QStringLiteral("auto-start-picker")); })) << "the picker stayed open";
    // Auto Start plays the camera chosen, in a window of its own: the library window's focus is
    // where the person comes back to.
    EXPECT_TRUE(waitUntil([&] {
        QWidget* focused = shell.window().focusWidget();
        return focused && focused->objectName() == u"auto-start-selection" && focused->isVisible();
    })) << "focus on " << (shell.window().focusWidget() ? shell.window().focusWidget()->objectName().toStdString() : "(none)");
    if (QMainWindow* played = shell.scenes().playbackWindow(OrlentisScenes::PlaybackKind::camera, porch.id))
        played->close();
    activate(&shell.window());

    // Settings › Support: Return on "Send Logs to Support" opens the form on its first field.
    ASSERT_TRUE(shell.click(shell.button(QStringLiteral("Support"), shell.window().currentPage())));
    ASSERT_TRUE(returnOn(qobject_cast<QAbstractButton*>(UserPathApp::waitFor(QStringLiteral("sendLogsRow")))));
    EXPECT_TRUE(waitUntil([&] {
        QWidget* focused = shell.window().focusWidget();
        return focused && focused->objectName() == u"descriptionEditor" && focused->isVisible();
    })) << "focus on " << (shell.window().focusWidget() ? shell.window().focusWidget()->objectName().toStdString() : "(none)");
    shell.screenshot(QStringLiteral("focus-send-logs"));

    // A Rhombus organization's Remove, answered with Cancel: the focus is back on Remove.
    const auto organization = RhombusOrganizationRecord::make(QUuid::createUuid(), QStringLiteral("Office"),
                                                              QStringLiteral("rhombus-key"), RhombusRegion::unitedStates,
                                                              std::nullopt, {}, {});
    ASSERT_TRUE(finished(shell.app().rhombusCatalog().upsert(organization)));
    ASSERT_TRUE(shell.openWorkspace(MainWorkspace::cameras));
    ASSERT_TRUE(shell.add(UserPathApp::AddItem::camera));
    ASSERT_TRUE(shell.click(QStringLiteral("connectionKind.rhombus")));
    ASSERT_TRUE(returnOn(qobject_cast<QAbstractButton*>(UserPathApp::waitFor(QStringLiteral("rhombus.remove"), 20000))));
    QMessageBox* question = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        question = qobject_cast<QMessageBox*>(UserPathApp::find(QStringLiteral("rhombus.removeAlert")));
        return question && question->isVisible();
    })) << "Remove asked nothing";
    ASSERT_TRUE(answer(question, QStringLiteral("Cancel")));
    EXPECT_TRUE(waitUntil([&] {
        QWidget* focused = shell.window().focusWidget();
        return focused && focused->objectName() == u"rhombus.remove" && focused->isVisible();
    })) << "focus on " << (shell.window().focusWidget() ? shell.window().focusWidget()->objectName().toStdString() : "(none)");
    EXPECT_EQ(shell.app().rhombusCatalog().organizations().size(), 1) << "Cancel removed the organization";
}

// "Remove Organization?" answered with Cancel, by Escape or by its button: once the window is
// active again the focus is on the organization's Remove, and it stays there.
TEST(UserPath, CancellingARhombusRemovalGivesTheFocusBackToRemove)
{
    if (QGuiApplication::platformName() == u"offscreen")
        GTEST_SKIP() << "window activation needs a display; the run under a display checks this";
    if (!userPathProcess())
        return;
    UserPathApp shell;
    const auto organization = RhombusOrganizationRecord::make(QUuid::createUuid(), QStringLiteral("Office"),
                                                              QStringLiteral("rhombus-key"), RhombusRegion::unitedStates,
                                                              std::nullopt, {}, {});
    ASSERT_TRUE(finished(shell.app().rhombusCatalog().upsert(organization)));
    activate(&shell.window());
    ASSERT_TRUE(shell.add(UserPathApp::AddItem::camera));
    ASSERT_TRUE(shell.click(QStringLiteral("connectionKind.rhombus")));
    for (const bool byEscape : {true, false}) {
        SCOPED_TRACE(byEscape ? "Escape" : "Cancel");
        auto* remove = qobject_cast<QAbstractButton*>(UserPathApp::waitFor(QStringLiteral("rhombus.remove"), 20000));
        ASSERT_TRUE(remove);
        activate(remove->window());
        remove->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitUntil([&] { return remove->hasFocus(); }));
        QTest::keyClick(remove, Qt::Key_Return);
        QMessageBox* question = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            question = qobject_cast<QMessageBox*>(UserPathApp::find(QStringLiteral("rhombus.removeAlert")));
            return question && question->isVisible() && question->isActiveWindow();
        })) << "Remove asked nothing";
        // A window manager activates the window as soon as its alert closes, which may come before
        // the next event-loop pass: here, at once, after the answer is handled.
        QObject::connect(question, &QMessageBox::finished, &shell.window(),
                         [&] { QApplication::setActiveWindow(&shell.window()); });
        if (byEscape)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            ASSERT_TRUE(answer(question, QStringLiteral("Cancel")));
        ASSERT_TRUE(waitUntil([&] { return !UserPathApp::find(QStringLiteral("rhombus.removeAlert")); }));
        activate(&shell.window());
        ASSERT_TRUE(waitUntil([&] { return shell.window().isActiveWindow(); }));
        UserPathApp::settle(800);
        EXPECT_EQ(focusedControlName().toStdString(), "rhombus.remove") << "the focus left Remove after the alert closed";
        EXPECT_EQ(shell.app().rhombusCatalog().organizations().size(), 1) << "Cancel removed the organization";
    }
}

namespace {

// The moves and stops the PTZ camera received so far.
qsizetype ptzMovesAt(FakeOnvifDevice& device)
{
    const QStringList requests = device.ptzRequests();
    return std::count_if(requests.cbegin(), requests.cend(), [](const QString& request) {
        return request.startsWith(u"ContinuousMove ") || request.startsWith(u"Stop ");
    });
}

qsizetype ptzHomesAt(FakeOnvifDevice& device)
{
    const QStringList requests = device.ptzRequests();
    return std::count_if(requests.cbegin(), requests.cend(),
                         [](const QString& request) { return request.startsWith(u"GotoHomePosition "); });
}

// An ONVIF camera with PTZ, its window opened with Return on its card and PTZ switched on from the
// keyboard in its panel, which stays open; the focus on the picture.
struct KeyboardPTZWindow {
    CameraPlaybackWindow* window = nullptr;
    CameraPlaybackView* view = nullptr;
    QWidget* picture = nullptr;
};

void openKeyboardPTZWindow(UserPathApp& shell, const CameraRecord& camera, KeyboardPTZWindow& opened)
{
    activate(&shell.window());
    LibraryLaunchCard* card = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (card = cameraCard(camera.name)) != nullptr; }));
    card->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return card->hasFocus(); }));
    QTest::keyClick(card, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        opened.window = qobject_cast<CameraPlaybackWindow*>(
            shell.scenes().playbackWindow(OrlentisScenes::PlaybackKind::camera, camera.id));
        return opened.window && opened.window->isVisible() && opened.window->isActiveWindow();
    }, 15000)) << "Return opened no camera window";
    opened.view = opened.window->playbackView();
    ASSERT_TRUE(opened.view);
    opened.picture = opened.view->videoArea();
    ASSERT_TRUE(waitUntil([&] { return opened.picture->hasFocus(); }));
    QTest::keyClick(opened.picture, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return opened.view->showingCameraControls(); })) << "Space opened no panel";
    auto* ptzSwitch = qobject_cast<QAbstractButton*>(UserPathApp::waitFor(QStringLiteral("ptzSwitch"), 20000, opened.window));
    ASSERT_TRUE(ptzSwitch) << "the panel offers no PTZ";
    ASSERT_TRUE(waitUntil([&] { return ptzSwitch->isEnabled(); }, 20000));
    if (!ptzSwitch->isChecked()) {
        ASSERT_TRUE(pressFromKeyboard(ptzSwitch));
    }
    ASSERT_TRUE(UserPathApp::waitFor(QStringLiteral("ptzControlPad"), 20000, opened.window)) << "no PTZ pad";
}

// "Dome", the fake ONVIF device's camera with PTZ.
CameraRecord ptzDome(const FakeOnvifDevice& device)
{
    CameraRecord camera = rtspCamera(QStringLiteral("Dome"));
    camera.kind = CameraConnectionKind::onvif;
    camera.endpoint = device.url().toString();
    camera.profileToken = QStringLiteral("profile_1");
    camera.username = QStringLiteral("admin");
    camera.password = QStringLiteral("secret");
    return camera;
}

} // namespace

// With PTZ on, the keys a slider takes (the arrows, Home, End, Page Up and Page Down) move the
// slider and send nothing to the camera, in the camera's window and in the panel of its tile in a
// group window; on the picture the arrows still steer it.
TEST(UserPath, KeysOnASliderMoveTheSliderAndNeverTheCamera)
{
    if (QGuiApplication::platformName() == u"offscreen")
        GTEST_SKIP() << "window activation needs a display; the run under a display checks this";
    if (!userPathProcess())
        return;
    TestCamera stream({QStringLiteral("--audio"), QStringLiteral("aac")});
    ASSERT_NE(stream.port(), 0);
    FakeOnvifDevice device({QStringLiteral("--stream-uri"), stream.url()});
    ASSERT_TRUE(device.isReady());
    UserPathApp shell;
    const CameraRecord camera = ptzDome(device);
    ASSERT_TRUE(finished(shell.app().cameraCatalog().upsert(camera)));
    KeyboardPTZWindow opened;
    ASSERT_NO_FATAL_FAILURE(openKeyboardPTZWindow(shell, camera, opened));

    // Each slider under `panel`, from its middle, where every one of these keys moves it.
    const auto slidersKeepTheirKeys = [&](QWidget& panel, const QString& where, const QStringList& names) {
        for (const QString& name : names) {
            auto* slider = qobject_cast<QSlider*>(UserPathApp::waitFor(name, 20000, &panel));
            ASSERT_TRUE(slider) << where.toStdString() << " " << name.toStdString();
            ASSERT_TRUE(waitUntil([&] { return slider->isEnabled() && slider->isVisible(); }, 20000)) << name.toStdString();
            for (const Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End,
                                      Qt::Key_PageUp, Qt::Key_PageDown}) {
                SCOPED_TRACE(where.toStdString() + " " + name.toStdString() + " " + QKeySequence(key).toString().toStdString());
                const int middle = (slider->minimum() + slider->maximum()) / 2;
                slider->setValue(middle);
                UserPathApp::settle(100);
                slider->setFocus(Qt::TabFocusReason);
                ASSERT_TRUE(waitUntil([&] { return slider->hasFocus(); }));
                const qsizetype before = ptzMovesAt(device);
                QTest::keyPress(slider, key);
                UserPathApp::settle(100);
                QTest::keyRelease(slider, key);
                UserPathApp::settle(400);
                EXPECT_NE(slider->value(), middle) << "the slider stayed put";
                EXPECT_EQ(ptzMovesAt(device), before) << "the key moved the camera";
                EXPECT_EQ(QApplication::focusWidget(), slider) << "focus on " << focusedControlName().toStdString();
            }
        }
    };

    // Sound on, so the Volume slider shows.
    auto* audio = qobject_cast<QAbstractButton*>(UserPathApp::waitFor(QStringLiteral("audioButton"), 20000, opened.window));
    ASSERT_TRUE(audio);
    ASSERT_TRUE(waitUntil([&] { return audio->isEnabled(); }, 20000)) << "the stream's sound never showed";
    ASSERT_TRUE(pressFromKeyboard(audio));
    ASSERT_NO_FATAL_FAILURE(slidersKeepTheirKeys(*opened.window, QStringLiteral("camera window"),
                                                 {QStringLiteral("volumeSlider"), QStringLiteral("panSpeedSlider"),
                                                  QStringLiteral("tiltSpeedSlider")}));

    // On the picture, the arrows steer: a move, then a stop once the key is up.
    opened.picture->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return opened.picture->hasFocus(); }));
    const qsizetype before = ptzMovesAt(device);
    QTest::keyPress(opened.picture, Qt::Key_Left);
    UserPathApp::settle(100);
    QTest::keyRelease(opened.picture, Qt::Key_Left);
    EXPECT_TRUE(waitUntil([&] { return ptzMovesAt(device) >= before + 2; }, 10000)) << "the arrow on the picture did not steer";
    opened.window->close();

    // The camera in a group that may grow its tiles, opened with Return on its card; its tile
    // selected as a screen reader presses it: the panel's sliders, its Scale too, keep their keys.
    CameraGroupRecord porch = CameraGroupRecord::make(QUuid::createUuid(), QStringLiteral("Porch"),
                                                      CameraGroupLayoutMode::automatic, 3, {}, {}, {});
    porch.setCameraIDs({camera.id});
    ASSERT_TRUE(finished(shell.app().groupCatalog().upsert(porch)));
    activate(&shell.window());
    QWidget* card = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* candidate : shell.window().findChildren<QWidget*>(QStringLiteral("group-card")))
            if (candidate->isVisible() && candidate->accessibleName() == porch.name)
                card = candidate;
        return card != nullptr;
    }));
    card->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return card->hasFocus(); }));
    QTest::keyClick(card, Qt::Key_Return);
    QWidget* group = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        group = shell.scenes().playbackWindow(OrlentisScenes::PlaybackKind::group, porch.id);
        return group && group->isVisible() && group->isActiveWindow();
    }, 15000)) << "Return opened no group window";
    QWidget* tile = UserPathApp::waitFor(QStringLiteral("mosaicTile-Dome"), 20000, group);
    ASSERT_TRUE(tile);
    QAccessibleInterface* readTile = QAccessible::queryAccessibleInterface(tile);
    ASSERT_TRUE(readTile && readTile->actionInterface());
    readTile->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QWidget* panel = UserPathApp::waitFor(QStringLiteral("tileControlPanel"), 20000, group);
    ASSERT_TRUE(panel) << "pressing the tile showed no panel";
    auto* tilePTZ = qobject_cast<QAbstractButton*>(UserPathApp::waitFor(QStringLiteral("ptzSwitch"), 20000, panel));
    ASSERT_TRUE(tilePTZ) << "the tile's panel offers no PTZ";
    ASSERT_TRUE(waitUntil([&] { return tilePTZ->isEnabled(); }, 20000));
    if (!tilePTZ->isChecked()) {
        ASSERT_TRUE(pressFromKeyboard(tilePTZ));
    }
    auto* tileAudio = qobject_cast<QAbstractButton*>(UserPathApp::waitFor(QStringLiteral("audioButton"), 20000, panel));
    ASSERT_TRUE(tileAudio);
    ASSERT_TRUE(waitUntil([&] { return tileAudio->isEnabled(); }, 20000)) << "the tile's sound never showed";
    // The group plays its tiles silent: sound on, so the Volume slider shows.
    if (!UserPathApp::find(QStringLiteral("volumeSlider"), panel)) {
        ASSERT_TRUE(pressFromKeyboard(tileAudio));
    }
    ASSERT_NO_FATAL_FAILURE(slidersKeepTheirKeys(*panel, QStringLiteral("group window"),
                                                 {QStringLiteral("volumeSlider"), QStringLiteral("panSpeedSlider"),
                                                  QStringLiteral("tiltSpeedSlider"), QStringLiteral("scaleSlider")}));
    // Escape from a slider of the panel puts the panel away, the focus on the mosaic, as in a
    // camera window.
    auto* speed = qobject_cast<QSlider*>(UserPathApp::waitFor(QStringLiteral("panSpeedSlider"), 20000, panel));
    ASSERT_TRUE(speed);
    speed->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return speed->hasFocus(); }));
    const qsizetype beforeEscape = ptzMovesAt(device);
    QTest::keyClick(speed, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !UserPathApp::find(QStringLiteral("tileControlPanel"), group); }, 10000))
        << "Escape left the tile's panel open";
    EXPECT_EQ(focusedControlName(), QStringLiteral("groupPlaybackView"));
    EXPECT_EQ(ptzMovesAt(device), beforeEscape) << "Escape moved the camera";
}

// The Picture in Picture button hides with the chrome while Picture in Picture plays: the focus it
// held goes to the picture, not on to Home Position, where the next Space sends the camera home.
// Left from the window's menu, Picture in Picture gives the button back, the panel still open.
TEST(UserPath, TheFocusOfAControlThatHidesGoesToThePicture)
{
    if (QGuiApplication::platformName() == u"offscreen")
        GTEST_SKIP() << "window activation needs a display; the run under a display checks this";
    if (!userPathProcess())
        return;
    TestCamera stream;
    ASSERT_NE(stream.port(), 0);
    FakeOnvifDevice device({QStringLiteral("--stream-uri"), stream.url()});
    ASSERT_TRUE(device.isReady());
    UserPathApp shell;
    const CameraRecord camera = ptzDome(device);
    ASSERT_TRUE(finished(shell.app().cameraCatalog().upsert(camera)));
    KeyboardPTZWindow opened;
    ASSERT_NO_FATAL_FAILURE(openKeyboardPTZWindow(shell, camera, opened));
    auto* pip = qobject_cast<QAbstractButton*>(UserPathApp::waitFor(QStringLiteral("pictureInPictureButton"), 20000, opened.window));
    ASSERT_TRUE(pip);
    ASSERT_TRUE(waitUntil([&] { return pip->isEnabled(); }, 20000)) << "Picture in Picture never offered";
    QAction* menuItem = opened.window->findChild<QAction*>(QStringLiteral("pictureInPictureAction"));
    ASSERT_TRUE(menuItem);

    const auto pictureInPicture = [&] { return opened.view->pictureInPicture().window() != nullptr; };
    ASSERT_TRUE(pressFromKeyboard(pip));
    ASSERT_TRUE(waitUntil(pictureInPicture, 15000)) << "Space on the button started no Picture in Picture";
    // No key pressed: the chrome hides after its delay, the button with it.
    ASSERT_TRUE(waitUntil([&] { return !pip->isVisible(); }, 15000)) << "the chrome never hid";
    UserPathApp::settle(500);
    EXPECT_EQ(focusedControlName(), QStringLiteral("videoArea"));
    const qsizetype homes = ptzHomesAt(device);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    UserPathApp::settle(800);
    EXPECT_EQ(ptzHomesAt(device), homes) << "the Space after the button hid sent the camera home";

    // Left from Window › Picture in Picture, the panel open: the button shows again.
    if (!opened.view->showingCameraControls())
        QTest::keyClick(opened.picture, Qt::Key_Space);
    ASSERT_TRUE(opened.view->showingCameraControls());
    ASSERT_TRUE(menuItem->isEnabled());
    menuItem->trigger();
    ASSERT_TRUE(waitUntil([&] { return !pictureInPicture(); }, 15000)) << "the menu item left no Picture in Picture";
    EXPECT_TRUE(waitUntil([&] { return pip->isVisible(); }, 5000)) << "the button stayed hidden";
    EXPECT_TRUE(opened.view->showingCameraControls());
    shell.screenshot(QStringLiteral("picture-in-picture-left-from-the-menu"));
    // Hidden again with its focus: to the picture.
    pip->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return pip->hasFocus(); }));
    ASSERT_TRUE(waitUntil([&] { return !pip->isVisible(); }, 15000)) << "the chrome never hid";
    UserPathApp::settle(500);
    EXPECT_EQ(focusedControlName(), QStringLiteral("videoArea"));
}
