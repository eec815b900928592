// As a person at the keyboard: in the camera editor of every kind, adding and editing, Return (or
// the keypad's Enter) in a field saves while Save is on and does nothing while it is off, and
// Escape is Cancel with its "Discard unsaved changes?" question where there are changes; the same
// in the automation editors; Return in Move moves to the folder shown. After the camera editor
// closes, the card it came from has the focus again and the library's search is as it was.

#include "UserPathSupport.h"

#include "CameraPersistence/CameraAutomationCatalog.h"
#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "CameraPersistence/LibraryFolderCatalog.h"
#include "CameraPersistence/RhombusOrganizationCatalog.h"
#include "CameraPersistence/UniFiProtectSystemCatalog.h"
#include "OrlentisAutomationUI/CameraAutomationView.h"
#include "OrlentisSetupUI/RtspNetworkScanView.h"
#include "Support/NetworkNamespace.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace orlentis;
using namespace orlentis::test;

namespace {

constexpr int kKeysDeadline = 20000;

// A key pressed in the named field, as a person does with the focus in it.
bool pressKeyIn(const QString& field, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    auto* edit = UserPathApp::waitFor<QLineEdit>(field, kKeysDeadline);
    if (!edit)
        return false;
    activate(edit->window());
    edit->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(edit, key, modifiers);
    UserPathApp::settle();
    return true;
}

QWidget* cameraEditorPage()
{
    return UserPathApp::find(QStringLiteral("camera-editor-page"));
}

bool cameraEditorClosed()
{
    return waitUntil([] { return !cameraEditorPage(); }, kKeysDeadline);
}

// The question that shows over the window, answered with `answerText`; false when none showed.
bool answerShownQuestion(UserPathApp& shell, const QString& answerText)
{
    QMessageBox* question = nullptr;
    if (!waitUntil([&] { return (question = shell.window().alert()) != nullptr && question->isVisible(); }, kKeysDeadline))
        return false;
    return answer(question, answerText);
}

bool catalogHasCamera(UserPathApp& shell, const QString& name)
{
    const auto cameras = shell.app().cameraCatalog().cameras();
    return std::ranges::any_of(cameras, [&](const CameraRecord& camera) { return camera.name == name; });
}

const QUuid kKeysSystemID = QUuid::createUuid();
const QUuid kKeysOrganizationID = QUuid::createUuid();

CameraRecord storedCameraOfKind(CameraConnectionKind kind, const QString& name)
{
    CameraRecord camera = rtspCamera(name, QStringLiteral("rtsp://127.0.0.1:9/") + QString(name).replace(u' ', u'-'));
    camera.kind = kind;
    switch (kind) {
    case CameraConnectionKind::rtsp:
        break;
    case CameraConnectionKind::onvif:
        camera.endpoint = QStringLiteral("http://127.0.0.1:9/onvif/device_service");
        break;
    case CameraConnectionKind::uniFiProtect: {
        UniFiProtectCameraReference protect;
        protect.systemID = kKeysSystemID;
        protect.cameraID = QStringLiteral("cam-") + name;
        protect.cameraName = name;
        protect.rtspAlias = QStringLiteral("alias");
        protect.streamURL = QStringLiteral("rtsps://127.0.0.1:7441/alias");
        camera.uniFiProtect = protect;
        camera.endpoint = protect.endpointString();
        break;
    }
    case CameraConnectionKind::rhombus: {
        RhombusCameraReference rhombus;
        rhombus.organizationID = kKeysOrganizationID;
        rhombus.cameraUUID = QStringLiteral("uuid-") + name;
        rhombus.cameraName = name;
        rhombus.streamURL = QStringLiteral("https://127.0.0.1:9/live");
        camera.rhombus = RhombusCameraReference::make(rhombus);
        camera.endpoint = camera.rhombus->endpointString();
        break;
    }
    case CameraConnectionKind::attached: {
        AttachedCameraReference attached;
        attached.hostDeviceID = QStringLiteral("host-elsewhere");
        attached.hostDeviceName = QStringLiteral("Another computer");
        attached.captureDeviceID = QStringLiteral("usb-1");
        attached.cameraName = name;
        camera.attachedCamera = attached;
        camera.endpoint = attached.endpointString();
        break;
    }
    }
    return camera;
}

} // namespace

TEST(UserPath, ReturnSavesAndEscapeCancelsInTheCameraEditorOfEveryKind)
{
    if (!userPathProcess())
        return;
    UserPathApp shell;
    const auto system = UniFiProtectSystemRecord::make(kKeysSystemID, QStringLiteral("Console"), QStringLiteral("127.0.0.1"), 9,
                                                       QStringLiteral("admin"), QStringLiteral("secret"),
                                                       QStringLiteral("key-1"), std::nullopt, {}, {});
    ASSERT_TRUE(finished(shell.app().uniFiSystemCatalog().upsert(system)));
    const auto organization = RhombusOrganizationRecord::make(kKeysOrganizationID, QStringLiteral("Office"), QStringLiteral("rhombus-key"),
                                                              RhombusRegion::unitedStates, std::nullopt, {}, {});
    ASSERT_TRUE(finished(shell.app().rhombusCatalog().upsert(organization)));

    const struct Kind {
        const char* what;
        CameraConnectionKind kind;
        QString picker;
        // The address typed when adding; none where the kind's camera is picked from a list, so
        // Save stays off.
        QString address;
        // How Return is pressed: the main keyboard's, or the keypad's Enter.
        Qt::Key key;
    } kinds[] = {
        {"RTSP", CameraConnectionKind::rtsp, QStringLiteral("connectionKind.rtsp"), QStringLiteral("rtsp://127.0.0.1:9/added"),
         Qt::Key_Return},
        {"ONVIF", CameraConnectionKind::onvif, QStringLiteral("connectionKind.onvif"),
         QStringLiteral("http://127.0.0.1:9/onvif/device_service"), Qt::Key_Enter},
        {"UniFi Protect", CameraConnectionKind::uniFiProtect, QStringLiteral("connectionKind.uniFiProtect"), {}, Qt::Key_Return},
        {"Rhombus", CameraConnectionKind::rhombus, QStringLiteral("connectionKind.rhombus"), {}, Qt::Key_Enter},
        {"attached", CameraConnectionKind::attached, QStringLiteral("connectionKind.attached"), {}, Qt::Key_Return},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        const Qt::KeyboardModifiers modifiers = kind.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;

        // Adding: the kind chosen is a change, so Escape asks; Keep Editing keeps the page.
        activate(&shell.window());
        ASSERT_TRUE(shell.add(UserPathApp::AddItem::camera));
        // Opened from the toolbar's Add menu, the page has the focus, where its keys answer.
        EXPECT_TRUE(waitUntil([&] {
            QWidget* focused = shell.window().focusWidget();
            return focused && cameraEditorPage() && cameraEditorPage()->isAncestorOf(focused);
        }, kKeysDeadline))
            << "focus on " << (shell.window().focusWidget() ? shell.window().focusWidget()->objectName().toStdString() : "(none)");
        ASSERT_TRUE(shell.click(kind.picker));
        if (!kind.address.isEmpty()) {
            ASSERT_TRUE(shell.type(QStringLiteral("camera.endpoint"), kind.address));
        }
        const QString added = QStringLiteral("Added ") + QString::fromLatin1(kind.what);
        ASSERT_TRUE(shell.type(QStringLiteral("camera.name"), added));
        auto* save = qobject_cast<QPushButton*>(UserPathApp::waitFor(QStringLiteral("camera.save"), kKeysDeadline, cameraEditorPage()));
        ASSERT_TRUE(save);
        ASSERT_TRUE(pressKeyIn(QStringLiteral("camera.name"), Qt::Key_Escape));
        ASSERT_TRUE(answerShownQuestion(shell, QStringLiteral("Keep Editing"))) << "Escape did not ask";
        UserPathApp::settle(200);
        ASSERT_TRUE(cameraEditorPage()) << "Keep Editing closed the editor";
        if (kind.address.isEmpty()) {
            // Save is off: Return stores nothing and leaves the page; Escape then discards.
            ASSERT_FALSE(save->isEnabled());
            ASSERT_TRUE(pressKeyIn(QStringLiteral("camera.name"), kind.key, modifiers));
            UserPathApp::settle(300);
            EXPECT_TRUE(cameraEditorPage()) << "Return with Save off closed the editor";
            EXPECT_FALSE(catalogHasCamera(shell, added));
            ASSERT_TRUE(pressKeyIn(QStringLiteral("camera.name"), Qt::Key_Escape));
            ASSERT_TRUE(answerShownQuestion(shell, QStringLiteral("Discard Changes")));
            EXPECT_TRUE(cameraEditorClosed()) << "Discard Changes left the editor";
            EXPECT_FALSE(catalogHasCamera(shell, added));
        } else {
            ASSERT_TRUE(waitUntil([&] { return save->isEnabled(); }, kKeysDeadline));
            // ONVIF's address is in its Connect section, where Return connects: the name saves.
            ASSERT_TRUE(pressKeyIn(kind.kind == CameraConnectionKind::onvif ? QStringLiteral("camera.name")
                                                                             : QStringLiteral("camera.endpoint"),
                                   kind.key, modifiers));
            EXPECT_TRUE(waitUntil([&] { return catalogHasCamera(shell, added); }, kKeysDeadline)) << "Return did not add the camera";
            EXPECT_TRUE(cameraEditorClosed());
            // The card of the camera just added takes the focus; never the toolbar.
            EXPECT_TRUE(waitUntil([&] {
                QWidget* focused = shell.window().focusWidget();
                return focused && focused->accessibleName() == added;
            }, kKeysDeadline))
                << "focus on " << (shell.window().focusWidget() ? shell.window().focusWidget()->objectName().toStdString() : "(none)");
        }
        UserPathApp::settle(200);

        // Editing: Escape without changes closes at once; with a change it asks, and Return saves.
        const QString stored = QStringLiteral("Stored ") + QString::fromLatin1(kind.what).remove(u' ');
        ASSERT_TRUE(finished(shell.app().cameraCatalog().upsert(storedCameraOfKind(kind.kind, stored))));
        UserPathApp::settle(200);
        ASSERT_TRUE(chooseFromCardMenu(stored, QStringLiteral("Edit"), true));
        ASSERT_TRUE(UserPathApp::waitFor(QStringLiteral("camera.name"), kKeysDeadline, cameraEditorPage()));
        ASSERT_TRUE(pressKeyIn(QStringLiteral("camera.name"), Qt::Key_Escape));
        EXPECT_TRUE(cameraEditorClosed()) << "Escape did not close an unchanged editor";
        EXPECT_FALSE(shell.window().alert()) << "Escape asked with nothing changed";
        UserPathApp::settle(200);

        ASSERT_TRUE(chooseFromCardMenu(stored, QStringLiteral("Edit"), true));
        const QString renamed = stored + QStringLiteral(" renamed");
        ASSERT_TRUE(shell.type(QStringLiteral("camera.name"), renamed));
        save = qobject_cast<QPushButton*>(UserPathApp::waitFor(QStringLiteral("camera.save"), kKeysDeadline, cameraEditorPage()));
        ASSERT_TRUE(save);
        ASSERT_TRUE(waitUntil([&] { return save->isEnabled(); }, kKeysDeadline)) << save->toolTip().toStdString();
        ASSERT_TRUE(pressKeyIn(QStringLiteral("camera.name"), Qt::Key_Escape));
        ASSERT_TRUE(answerShownQuestion(shell, QStringLiteral("Keep Editing"))) << "Escape did not ask";
        UserPathApp::settle(200);
        ASSERT_TRUE(cameraEditorPage());
        ASSERT_TRUE(pressKeyIn(QStringLiteral("camera.name"), kind.key, modifiers));
        EXPECT_TRUE(waitUntil([&] { return catalogHasCamera(shell, renamed); }, kKeysDeadline)) << "Return did not save";
        EXPECT_TRUE(cameraEditorClosed());
        shell.screenshot(QStringLiteral("editor-keys-") + QString::fromLatin1(kind.what).replace(u' ', u'-'));
        UserPathApp::settle(200);
    }
}

TEST(UserPath, ReturnInAFieldOfASectionWithItsOwnButtonIsThatButton)
{
    if (!userPathProcess())
        return;
    UserPathApp shell;
    // The ONVIF device the Connect reaches: a listener that only counts who connects.
    QTcpServer device;
    ASSERT_TRUE(device.listen(QHostAddress::LocalHost));
    const QString service = QStringLiteral("http://127.0.0.1:%1/onvif/device_service").arg(device.serverPort());

    const auto openAdd = [&](const QString& picker, const QString& name) {
        activate(&shell.window());
        ASSERT_TRUE(shell.add(UserPathApp::AddItem::camera));
        ASSERT_TRUE(shell.click(picker));
        ASSERT_TRUE(shell.type(QStringLiteral("camera.name"), name));
    };
    const auto discard = [&] {
        ASSERT_TRUE(pressKeyIn(QStringLiteral("camera.name"), Qt::Key_Escape));
        ASSERT_TRUE(answerShownQuestion(shell, QStringLiteral("Discard Changes")));
        ASSERT_TRUE(cameraEditorClosed());
        UserPathApp::settle(200);
    };

    // ONVIF: Return in the address, the user name or the password connects, and adds nothing.
    for (const QString& field : {QStringLiteral("camera.password"), QStringLiteral("camera.username"),
                                 QStringLiteral("camera.endpoint")}) {
        SCOPED_TRACE(field.toStdString());
        openAdd(QStringLiteral("connectionKind.onvif"), QStringLiteral("Door"));
        ASSERT_TRUE(shell.type(QStringLiteral("camera.endpoint"), service));
        ASSERT_TRUE(shell.type(QStringLiteral("camera.username"), QStringLiteral("admin")));
        ASSERT_TRUE(shell.type(QStringLiteral("camera.password"), QStringLiteral("secret")));
        auto* save = qobject_cast<QPushButton*>(UserPathApp::waitFor(QStringLiteral("camera.save"), kKeysDeadline, cameraEditorPage()));
        ASSERT_TRUE(save);
        ASSERT_TRUE(waitUntil([&] { return save->isEnabled(); }, kKeysDeadline));
        while (QTcpSocket* earlier = device.nextPendingConnection())
            earlier->deleteLater();
        ASSERT_TRUE(pressKeyIn(field, Qt::Key_Return));
        EXPECT_TRUE(waitUntil([&] { return device.hasPendingConnections(); }, kKeysDeadline)) << "Return did not connect";
        UserPathApp::settle(300);
        // The field keeps the focus: the next Escape or Tab starts from it.
        EXPECT_EQ(focusedControlName().toStdString(), field.toStdString());
        EXPECT_TRUE(cameraEditorPage()) << "Return closed the editor";
        EXPECT_FALSE(catalogHasCamera(shell, QStringLiteral("Door"))) << "Return added the camera before it connected";
        discard();
    }

    // ONVIF's network filter: Return filters, and adds nothing.
    openAdd(QStringLiteral("connectionKind.onvif"), QStringLiteral("Filtered"));
    ASSERT_TRUE(shell.type(QStringLiteral("camera.endpoint"), service));
    ASSERT_TRUE(UserPathApp::waitFor(QStringLiteral("onvif.search"), kKeysDeadline, cameraEditorPage()));
    ASSERT_TRUE(shell.type(QStringLiteral("onvif.search"), QStringLiteral("garden")));
    ASSERT_TRUE(pressKeyIn(QStringLiteral("onvif.search"), Qt::Key_Return));
    UserPathApp::settle(500);
    EXPECT_TRUE(cameraEditorPage()) << "Return in the filter closed the editor";
    EXPECT_FALSE(catalogHasCamera(shell, QStringLiteral("Filtered"))) << "Return in the filter added the camera";
    // "Search Again", pressed from the keyboard once the first search is over, keeps the focus
    // while it searches, as Scan does.
    auto* searchAgain = qobject_cast<QAbstractButton*>(UserPathApp::waitFor(QStringLiteral("onvif.searchAgain"), kKeysDeadline, cameraEditorPage()));
    ASSERT_TRUE(searchAgain);
    ASSERT_TRUE(waitUntil([&] { return searchAgain->isEnabled() && searchAgain->text() == u"Search Again"; }, kKeysDeadline));
    ASSERT_TRUE(pressFromKeyboard(searchAgain));
    EXPECT_TRUE(waitUntil([&] { return searchAgain->text() != u"Search Again"; }, kKeysDeadline)) << "no search started";
    UserPathApp::settle(300);
    EXPECT_EQ(focusedControlName().toStdString(), "onvif.searchAgain");
    discard();

    // RTSP's "Find a stream": Return in Port scans, and adds nothing. The scan runs on this
    // namespace's loopback only, never on the machine's own networks.
    if (!insideNetworkNamespace()) {
        GTEST_SKIP() << "no network namespace: the scan is not started on this machine's networks";
    }
    openAdd(QStringLiteral("connectionKind.rtsp"), QStringLiteral("Scanned"));
    ASSERT_TRUE(shell.type(QStringLiteral("camera.endpoint"), QStringLiteral("rtsp://127.0.0.1:9/scanned")));
    auto* scan = qobject_cast<RtspNetworkScanView*>(UserPathApp::waitFor(QStringLiteral("rtspScan"), kKeysDeadline, cameraEditorPage()));
    ASSERT_TRUE(scan);
    ASSERT_EQ(scan->statusText(), QStringLiteral("Ready to scan"));
    ASSERT_TRUE(pressKeyIn(QStringLiteral("rtsp.port"), Qt::Key_Return));
    EXPECT_TRUE(waitUntil([&] { return scan->statusText() != QStringLiteral("Ready to scan"); }, kKeysDeadline))
        << "Return in Port did not scan";
    UserPathApp::settle(300);
    // The port, off while the scan runs, kept the focus: none fell to the toolbar.
    EXPECT_EQ(focusedControlName().toStdString(), "rtsp.port");
    EXPECT_TRUE(cameraEditorPage()) << "Return in Port closed the editor";
    EXPECT_FALSE(catalogHasCamera(shell, QStringLiteral("Scanned"))) << "Return in Port added the camera";
    discard();
}

TEST(UserPath, TheCameraEditorGivesTheFocusBackToItsCardAndKeepsTheSearch)
{
    if (QGuiApplication::platformName() == u"offscreen")
        GTEST_SKIP() << "window activation needs a display; the run under a display checks this";
    if (!userPathProcess())
        return;
    UserPathApp shell;
    for (const QString& name : {QStringLiteral("Porch"), QStringLiteral("Porch side"), QStringLiteral("Gate")})
        ASSERT_TRUE(finished(shell.app().cameraCatalog().upsert(rtspCamera(name, QStringLiteral("rtsp://127.0.0.1:9/") + name))));
    shell.window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shell.window()));
    ASSERT_TRUE(shell.type(QStringLiteral("librarySearch"), QStringLiteral("Porch")));
    UserPathApp::settle(200);

    const struct Way {
        const char* what;
        std::function<void()> close;
    } ways[] = {
        {"Save", [&] { ASSERT_TRUE(pressKeyIn(QStringLiteral("camera.name"), Qt::Key_Return)); }},
        {"Cancel", [&] { ASSERT_TRUE(pressFromKeyboard(QStringLiteral("camera.cancel"), cameraEditorPage())); }},
        {"Discard",
         [&] {
             ASSERT_TRUE(shell.type(QStringLiteral("camera.name"), QStringLiteral("Porch changed")));
             ASSERT_TRUE(pressKeyIn(QStringLiteral("camera.name"), Qt::Key_Escape));
             ASSERT_TRUE(answerShownQuestion(shell, QStringLiteral("Discard Changes")));
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        ASSERT_TRUE(chooseFromCardMenu(QStringLiteral("Porch"), QStringLiteral("Edit"), true));
        ASSERT_TRUE(UserPathApp::waitFor(QStringLiteral("camera.name"), kKeysDeadline, cameraEditorPage()));
        ASSERT_NO_FATAL_FAILURE(way.close());
        ASSERT_TRUE(cameraEditorClosed());
        auto* search = UserPathApp::waitFor<QLineEdit>(QStringLiteral("librarySearch"), kKeysDeadline);
        ASSERT_TRUE(search);
        EXPECT_EQ(search->text(), QStringLiteral("Porch")) << "the search was cleared";
        // The menu button the editor was opened from, on the card of the same camera (after a
        // question, once the window is active again, as the window manager makes it).
        activate(&shell.window());
        EXPECT_TRUE(waitUntil([] {
            QWidget* focused = QApplication::focusWidget();
            return focused && focused->accessibleName() == QStringLiteral("Actions for Porch");
        }, kKeysDeadline))
            << "focus on " << focusedControlName().toStdString() << " ("
            << (QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName().toStdString() : std::string()) << ")";
        shell.screenshot(QStringLiteral("editor-closed-by-") + QString::fromLatin1(way.what));
    }
}

TEST(UserPath, ReturnInMoveMovesToTheFolderShown)
{
    if (!userPathProcess())
        return;
    UserPathApp shell;
    const CameraRecord porch = rtspCamera(QStringLiteral("Porch"));
    const CameraRecord gate = rtspCamera(QStringLiteral("Gate"));
    ASSERT_TRUE(finished(shell.app().cameraCatalog().upsert(porch)));
    ASSERT_TRUE(finished(shell.app().cameraCatalog().upsert(gate)));
    LibraryFolderCatalog& folders = shell.app().folderCatalog();
    const auto outside = folders.create(QStringLiteral("Outside"), LibraryItemKind::cameras, std::nullopt);
    ASSERT_TRUE(outside);
    const auto garden = folders.create(QStringLiteral("Garden"), LibraryItemKind::cameras, outside->id);
    ASSERT_TRUE(garden);
    UserPathApp::settle(200);

    // A folder clicked open in the list, then Return: the camera goes to the folder shown.
    ASSERT_TRUE(chooseFromCardMenu(QStringLiteral("Porch"), QStringLiteral("Move\u2026"), true));
    auto* list = UserPathApp::waitFor<QListWidget>(QStringLiteral("subfolders"), kKeysDeadline);
    ASSERT_TRUE(list);
    QPointer<QWidget> sheet = list->window();
    activate(sheet);
    ASSERT_TRUE(waitUntil([&] { return list->count() == 1; }, kKeysDeadline));
    const QRect row = list->visualItemRect(list->item(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(waitUntil([&] { return list->count() == 1 && list->item(0)->text() == QStringLiteral("Garden"); }, kKeysDeadline))
        << "the click did not open Outside";
    list->setFocus(Qt::OtherFocusReason);
    list->setCurrentItem(nullptr);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return folders.folderID(porch.id, LibraryItemKind::cameras) == outside->id; }, kKeysDeadline))
        << "Return did not move the camera";
    EXPECT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }, kKeysDeadline));

    // From the keyboard alone: Return on a folder of the list opens it, the next Return moves there.
    ASSERT_TRUE(chooseFromCardMenu(QStringLiteral("Gate"), QStringLiteral("Move\u2026"), true));
    list = UserPathApp::waitFor<QListWidget>(QStringLiteral("subfolders"), kKeysDeadline);
    ASSERT_TRUE(list);
    sheet = list->window();
    activate(sheet);
    ASSERT_TRUE(waitUntil([&] { return list->count() == 1 && list->item(0)->text() == QStringLiteral("Outside"); }, kKeysDeadline));
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return list->count() == 1 && list->item(0)->text() == QStringLiteral("Garden"); }, kKeysDeadline))
        << "Return did not open Outside";
    EXPECT_TRUE(sheet && sheet->isVisible()) << "Return on a folder closed the sheet";
    EXPECT_EQ(folders.folderID(gate.id, LibraryItemKind::cameras), std::nullopt) << "Return on a folder moved at once";
    list->setCurrentItem(nullptr);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return folders.folderID(gate.id, LibraryItemKind::cameras) == outside->id; }, kKeysDeadline));
    EXPECT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }, kKeysDeadline));
}

TEST(UserPath, ReturnSavesAndEscapeCancelsInTheAutomationEditors)
{
    if (!userPathProcess())
        return;
    UserPathApp shell;
    CameraAutomationCatalog& automation = shell.app().automationCatalog();
    const CameraRecord porch = rtspCamera(QStringLiteral("Porch"));
    ASSERT_TRUE(finished(shell.app().cameraCatalog().upsert(porch)));
    EventTypeDescriptor motion;
    motion.id = QStringLiteral("porch-motion");
    motion.title = QStringLiteral("Motion");
    automation.learn(porch.id, motion);
    const auto automations = [&]() -> CameraAutomationView* {
        if (!shell.openWorkspace(MainWorkspace::automations))
            return nullptr;
        return qobject_cast<CameraAutomationView*>(shell.window().currentPage());
    };

    const struct Editor {
        const char* what;
        std::function<void()> open;
        QString field;
        QString save;
        QString keep;
        QString discard;
        std::function<bool(const QString&)> saved;
    } editors[] = {
        {"Create an action",
         [&] {
             auto* view = automations();
             ASSERT_TRUE(view);
             view->model().select(WorkspaceSection::actions);
             ASSERT_TRUE(shell.click(QStringLiteral("automation.newAction"), nullptr, kKeysDeadline));
         },
         QStringLiteral("actionEditor.name"), QStringLiteral("actionEditor.save"), QStringLiteral("actionEditor.keepEditing"),
         QStringLiteral("actionEditor.discardChanges"),
         [&](const QString& name) {
             const auto actions = automation.actions();
             return std::ranges::any_of(actions, [&](const auto& action) { return action.name == name; });
         }},
        {"Create automation",
         [&] {
             auto* view = automations();
             ASSERT_TRUE(view);
             view->model().navigate(AutomationDestination(EventTypeDestination{porch.id, motion.id}));
             ASSERT_TRUE(shell.click(QStringLiteral("automation.eventType.connect"), nullptr, kKeysDeadline));
         },
         QStringLiteral("rule.name"), QStringLiteral("rule.save"), QStringLiteral("rule.keepEditing"),
         QStringLiteral("rule.discardChanges"),
         [&](const QString& name) {
             const auto rules = automation.rules();
             return std::ranges::any_of(rules, [&](const auto& rule) { return rule.name == name; });
         }},
    };
    for (const Editor& editor : editors) {
        SCOPED_TRACE(editor.what);
        const QString typed = QStringLiteral("Typed ") + QString::fromLatin1(editor.what);
        const auto clickNamed = [](const QString& name) {
            auto* button = qobject_cast<QAbstractButton*>(UserPathApp::waitFor(name, kKeysDeadline));
            return button && UserPathApp::click(button);
        };

        // Escape with a change asks; Keep keeps the page; Return with Save off stores nothing.
        ASSERT_NO_FATAL_FAILURE(editor.open());
        ASSERT_TRUE(shell.type(editor.field, QString(201, u'x')));
        auto* save = qobject_cast<QPushButton*>(UserPathApp::waitFor(editor.save, kKeysDeadline));
        ASSERT_TRUE(save);
        ASSERT_TRUE(waitUntil([&] { return !save->isEnabled(); }, kKeysDeadline));
        QPointer<QLineEdit> field = UserPathApp::waitFor<QLineEdit>(editor.field, kKeysDeadline);
        ASSERT_TRUE(pressKeyIn(editor.field, Qt::Key_Return));
        UserPathApp::settle(300);
        EXPECT_TRUE(field && field->isVisible()) << "Return with Save off left the editor";
        EXPECT_FALSE(editor.saved(QString(201, u'x')));
        ASSERT_TRUE(pressKeyIn(editor.field, Qt::Key_Escape));
        ASSERT_TRUE(clickNamed(editor.keep)) << "Escape did not ask";
        UserPathApp::settle(200);
        ASSERT_TRUE(field && field->isVisible()) << "Keep editing left the editor";

        // Return with Save on saves.
        ASSERT_TRUE(shell.type(editor.field, typed));
        ASSERT_TRUE(waitUntil([&] { return save->isEnabled(); }, kKeysDeadline)) << save->toolTip().toStdString();
        ASSERT_TRUE(pressKeyIn(editor.field, Qt::Key_Return));
        EXPECT_TRUE(waitUntil([&] { return editor.saved(typed); }, kKeysDeadline)) << "Return did not save";
        shell.screenshot(QStringLiteral("automation-keys-") + QString::fromLatin1(editor.what).replace(u' ', u'-'));

        // Escape with a change, then Discard: the page goes, nothing stored.
        ASSERT_NO_FATAL_FAILURE(editor.open());
        const QString dropped = QStringLiteral("Dropped ") + QString::fromLatin1(editor.what);
        ASSERT_TRUE(shell.type(editor.field, dropped));
        field = UserPathApp::waitFor<QLineEdit>(editor.field, kKeysDeadline);
        ASSERT_TRUE(pressKeyIn(editor.field, Qt::Key_Escape));
        ASSERT_TRUE(clickNamed(editor.discard)) << "Escape did not ask";
        EXPECT_TRUE(waitUntil([&] { return !field || !field->isVisible(); }, kKeysDeadline)) << "Discard left the editor";
        EXPECT_FALSE(editor.saved(dropped));
        UserPathApp::settle(200);
    }
}

// Escape or "Support" in Send Logs to Support with a typed "What happened?" asks "Discard unsaved
// changes?": Keep Editing (the default) stays on the form with the message, Discard Changes goes
// back to Support. With nothing typed, both go back at once.
TEST(UserPath, LeavingSendLogsWithATypedMessageAsksFirst)
{
    // The focus comes back with the window's activation after the question, which the offscreen
    // platform does not give back.
    if (QGuiApplication::platformName() == u"offscreen")
        GTEST_SKIP() << "window activation needs a display; the run under a display checks this";
    if (!userPathProcess())
        return;
    UserPathApp shell;
    activate(&shell.window());
    ASSERT_TRUE(shell.openWorkspace(MainWorkspace::settings));
    ASSERT_TRUE(shell.click(shell.button(QStringLiteral("Support"), shell.window().currentPage())));
    const auto openForm = [&]() -> QPlainTextEdit* {
        if (!pressFromKeyboard(QStringLiteral("sendLogsRow")))
            return nullptr;
        auto* editor = UserPathApp::waitFor<QPlainTextEdit>(QStringLiteral("descriptionEditor"), kKeysDeadline);
        if (editor && !waitUntil([&] { return editor->hasFocus(); }, kKeysDeadline))
            editor->setFocus(Qt::TabFocusReason);
        return editor;
    };
    const auto formShown = [] { return UserPathApp::find(QStringLiteral("sendSupportView")) != nullptr; };
    // How a person leaves the form: Escape in the message, or the header's "Support".
    struct Way {
        const char* what;
        std::function<void()> leave;
    };
    const Way ways[] = {
        {"Escape", [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }},
        {"Support", [] { ASSERT_TRUE(pressFromKeyboard(UserPathApp::button(QStringLiteral("Back to Support")))); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        for (const QString& answerText : {QStringLiteral("Keep Editing"), QStringLiteral("Discard Changes")}) {
            SCOPED_TRACE(answerText.toStdString());
            QPlainTextEdit* editor = formShown() ? UserPathApp::waitFor<QPlainTextEdit>(QStringLiteral("descriptionEditor"))
                                                 : openForm();
            ASSERT_TRUE(editor);
            if (editor->toPlainText().isEmpty()) {
                editor->setFocus(Qt::TabFocusReason);
                QTest::keyClicks(editor, QStringLiteral("The porch camera froze."));
            }
            ASSERT_NO_FATAL_FAILURE(way.leave());
            QMessageBox* question = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                question = qobject_cast<QMessageBox*>(UserPathApp::find(QStringLiteral("sendSupport.discardAlert")));
                return question && question->isVisible();
            }, kKeysDeadline)) << "left with the message unasked";
            EXPECT_EQ(question->text(), QStringLiteral("Discard unsaved changes?"));
            ASSERT_TRUE(question->defaultButton());
            EXPECT_EQ(question->defaultButton()->text(), QStringLiteral("Keep Editing"));
            ASSERT_TRUE(answer(question, answerText));
            ASSERT_TRUE(waitUntil([&] { return !UserPathApp::find(QStringLiteral("sendSupport.discardAlert")); }));
            UserPathApp::settle(300);
            if (answerText == u"Keep Editing") {
                EXPECT_TRUE(formShown()) << "Keep Editing left the form";
                auto* kept = UserPathApp::find(QStringLiteral("descriptionEditor"));
                ASSERT_TRUE(kept);
                EXPECT_EQ(static_cast<QPlainTextEdit*>(kept)->toPlainText(), QStringLiteral("The porch camera froze."));
            } else {
                EXPECT_TRUE(waitUntil([&] { return !formShown(); }, kKeysDeadline)) << "Discard Changes stayed on the form";
                // Back on the pane, once the window is active again (a window manager gives it
                // back), the row that opened the form has the focus.
                activate(&shell.window());
                EXPECT_TRUE(waitUntil([] { return focusedControlName() == u"sendLogsRow"; }, kKeysDeadline))
                    << "focus on " << focusedControlName().toStdString();
            }
        }
        // Nothing typed: back at once, and the form opens empty.
        QPlainTextEdit* editor = openForm();
        ASSERT_TRUE(editor);
        EXPECT_TRUE(editor->toPlainText().isEmpty()) << "the discarded message came back";
        ASSERT_NO_FATAL_FAILURE(way.leave());
        EXPECT_TRUE(waitUntil([&] { return !formShown(); }, kKeysDeadline)) << "an empty form did not go back";
        EXPECT_FALSE(UserPathApp::find(QStringLiteral("sendSupport.discardAlert"))) << "asked with nothing typed";
    }
}
