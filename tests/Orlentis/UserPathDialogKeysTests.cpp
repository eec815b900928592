// As a person would: in every dialog and sheet that saves, a name typed and Return saves it;
// Return does nothing while Save is off, and Escape closes the dialog storing nothing.

#include "UserPathSupport.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "CameraPersistence/LibraryFolderCatalog.h"
#include "CameraPersistence/RhombusOrganizationCatalog.h"
#include "CameraPersistence/UniFiProtectSystemCatalog.h"
#include "NimbraCore/UuidText.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace orlentis;
using namespace orlentis::test;

namespace {

constexpr int kDialogDeadline = 20000;

// A key pressed where the person types: in the named field, holding the focus.
void pressIn(QLineEdit* field, Qt::Key key)
{
    activate(field->window());
    field->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(field, key);
    UserPathApp::settle();
}

struct Dialog {
    const char* what;
    // Brings the dialog up with everything but its name filled in.
    std::function<void(UserPathApp&)> open;
    QString field;
    QString save;
    // Whether the app holds what the dialog saves under `name` (or, for the Rhombus organization,
    // whose save first checks its key with the service, that the check began).
    std::function<bool(UserPathApp&, QWidget* dialog, const QString& name)> saved;
};

bool shown(QWidget* dialog, const QString& objectName)
{
    auto* widget = dialog->findChild<QWidget*>(objectName);
    return widget && widget->isVisible();
}

// A UniFi Protect system and a Rhombus organization in the library, so their sheets can be opened
// for editing.
void storeCameraSystems(UserPathApp& shell)
{
    const auto console = UniFiProtectSystemRecord::make(QUuid::createUuid(), QStringLiteral("Console"), QStringLiteral("127.0.0.1"),
                                                        9, QStringLiteral("admin"), QStringLiteral("secret"),
                                                        QStringLiteral("key-1"), std::nullopt, {}, {});
    ASSERT_TRUE(finished(shell.app().uniFiSystemCatalog().upsert(console)));
    const auto office = RhombusOrganizationRecord::make(QUuid::createUuid(), QStringLiteral("Office"), QStringLiteral("rhombus-key"),
                                                        RhombusRegion::unitedStates, std::nullopt, {}, {});
    ASSERT_TRUE(finished(shell.app().rhombusCatalog().upsert(office)));
}

} // namespace

TEST(UserPath, ReturnSavesWhatWasTypedAndEscapeCancelsInEveryDialogThatSaves)
{
    if (!userPathProcess())
        return;
    UserPathApp shell;
    const CameraRecord porch = rtspCamera(QStringLiteral("Porch"));
    ASSERT_TRUE(finished(shell.app().cameraCatalog().upsert(porch)));
    CameraGroupRecord front = CameraGroupRecord::make(QUuid::createUuid(), QStringLiteral("Front"),
                                                      CameraGroupLayoutMode::automatic, 1, {}, {}, {});
    front.entries = {CameraGroupEntry::make(QUuid::createUuid(), porch.id, 1, false)};
    ASSERT_TRUE(finished(shell.app().groupCatalog().upsert(front)));
    storeCameraSystems(shell);
    if (::testing::Test::HasFatalFailure())
        return;

    const auto groupNamed = [](UserPathApp& app, QWidget*, const QString& name) {
        return std::ranges::any_of(app.app().groupCatalog().groups(), [&](const auto& group) { return group.name == name; });
    };
    const auto systemNamed = [](UserPathApp& app, QWidget*, const QString& name) {
        return std::ranges::any_of(app.app().uniFiSystemCatalog().systems(), [&](const auto& system) { return system.name == name; });
    };
    // The key is checked with Rhombus before anything is stored: Return began that check.
    const auto rhombusCheckBegan = [](UserPathApp&, QWidget* dialog, const QString&) {
        return dialog && (shown(dialog, QStringLiteral("rhombus.checking")) || shown(dialog, QStringLiteral("rhombus.error")));
    };
    const auto openRhombus = [](UserPathApp& app, const QString& button) {
        ASSERT_TRUE(app.click(QStringLiteral("connectionKind.rhombus")));
        ASSERT_TRUE(openDiscovery());
        ASSERT_TRUE(app.click(button, nullptr, kDialogDeadline));
    };
    const Dialog dialogs[] = {
        {"Add Group",
         [&](UserPathApp& app) {
             ASSERT_TRUE(app.add(UserPathApp::AddItem::group));
             ASSERT_TRUE(app.click(QStringLiteral("group-camera-") + nimbra::uuidText(porch.id)));
         },
         QStringLiteral("group-name"), QStringLiteral("group-save"), groupNamed},
        {"Edit Group", [](UserPathApp&) { ASSERT_TRUE(chooseFromCardMenu(QStringLiteral("Front"), QStringLiteral("Edit"))); },
         QStringLiteral("group-name"), QStringLiteral("group-save"), groupNamed},
        {"New Folder", [](UserPathApp& app) { ASSERT_TRUE(app.click(QStringLiteral("addFolder"))); }, QStringLiteral("folderName"),
         QStringLiteral("folderSave"),
         [](UserPathApp& app, QWidget*, const QString& name) {
             return std::ranges::any_of(app.app().folderCatalog().folders(), [&](const auto& folder) { return folder.name == name; });
         }},
        {"Add UniFi Protect System",
         [](UserPathApp& app) {
             if (!UserPathApp::find(QStringLiteral("camera.connectionPicker"))) {
                 ASSERT_TRUE(app.add(UserPathApp::AddItem::camera));
             }
             ASSERT_TRUE(app.click(QStringLiteral("connectionKind.uniFiProtect")));
             ASSERT_TRUE(openDiscovery());
             ASSERT_TRUE(openProtectSystemEditor(QStringLiteral("unifi.addAnotherSystem"), QStringLiteral("unifi.addSystem"),
                                                 kDialogDeadline));
             ASSERT_TRUE(app.type(QStringLiteral("unifi.systemEditor.host"), QStringLiteral("127.0.0.2")));
             ASSERT_TRUE(app.type(QStringLiteral("unifi.systemEditor.apiKey"), QStringLiteral("key-2")));
         },
         QStringLiteral("unifi.systemEditor.name"), QStringLiteral("unifi.systemEditor.save"), systemNamed},
        {"Edit UniFi Protect System",
         [](UserPathApp& app) {
             ASSERT_TRUE(app.click(QStringLiteral("connectionKind.uniFiProtect")));
             ASSERT_TRUE(openDiscovery());
             ASSERT_TRUE(app.click(app.button(QStringLiteral("Edit Console"), nullptr, kDialogDeadline)));
         },
         QStringLiteral("unifi.systemEditor.name"), QStringLiteral("unifi.systemEditor.save"), systemNamed},
        {"Add Rhombus Organization",
         [&](UserPathApp& app) {
             ASSERT_NO_FATAL_FAILURE(openRhombus(app, QStringLiteral("rhombus.addOrganization")));
             ASSERT_TRUE(app.type(QStringLiteral("rhombus.apiKey"), QStringLiteral("key")));
         },
         QStringLiteral("rhombus.name"), QStringLiteral("rhombus.save"), rhombusCheckBegan},
        {"Edit Rhombus Organization",
         [&](UserPathApp& app) { ASSERT_NO_FATAL_FAILURE(openRhombus(app, QStringLiteral("rhombus.edit"))); },
         QStringLiteral("rhombus.name"), QStringLiteral("rhombus.save"), rhombusCheckBegan},
    };

    for (const Dialog& dialog : dialogs) {
        SCOPED_TRACE(dialog.what);
        const QString typed = QStringLiteral("Typed ") + QString::fromLatin1(dialog.what);
        const QString dropped = QStringLiteral("Dropped ") + QString::fromLatin1(dialog.what);

        // Escape: the dialog goes, and what was typed with it.
        ASSERT_NO_FATAL_FAILURE(dialog.open(shell));
        auto* field = shell.waitFor<QLineEdit>(dialog.field, kDialogDeadline);
        ASSERT_TRUE(field);
        QPointer<QWidget> window = field->window();
        ASSERT_NE(window.data(), &shell.window());
        UserPathApp::type(field, dropped);
        pressIn(field, Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return !window || !window->isVisible(); }, kDialogDeadline)) << "Escape left the dialog open";
        EXPECT_FALSE(dialog.saved(shell, nullptr, dropped)) << "Escape stored what was typed";

        // Return with Save off: nothing happens, and nothing is stored.
        ASSERT_NO_FATAL_FAILURE(dialog.open(shell));
        field = shell.waitFor<QLineEdit>(dialog.field, kDialogDeadline);
        ASSERT_TRUE(field);
        window = field->window();
        // A name one character over the limit: every one of these dialogs holds Save back for it.
        UserPathApp::type(field, QString(201, u'x'));
        auto* save = qobject_cast<QPushButton*>(UserPathApp::find(dialog.save, window));
        ASSERT_TRUE(save);
        ASSERT_TRUE(waitUntil([&] { return !save->isEnabled(); }, kDialogDeadline));
        pressIn(field, Qt::Key_Return);
        EXPECT_TRUE(window && window->isVisible()) << "Return with Save off closed the dialog";
        EXPECT_FALSE(dialog.saved(shell, nullptr, QString(201, u'x')));

        // Return with Save on saves.
        UserPathApp::type(field, typed);
        ASSERT_TRUE(waitUntil([&] { return save->isEnabled(); }, kDialogDeadline));
        pressIn(field, Qt::Key_Return);
        EXPECT_TRUE(waitUntil([&] { return dialog.saved(shell, window, typed); }, kDialogDeadline))
            << "Return did not save" << (window ? "" : " (the dialog closed)");
        shell.screenshot(QStringLiteral("dialog-keys-") + QString::fromLatin1(dialog.what).replace(u' ', u'-'));
        if (window && window->isVisible())
            window->close();
        ASSERT_TRUE(waitUntil([&] { return !window || !window->isVisible(); }, kDialogDeadline));
        UserPathApp::settle();
    }
}

// A sheet that saves opens where the person types, with Save its default: the toolbar's Cancel,
// first in the sheet's tab order, took the focus and the default, so Return at once cancelled.
TEST(UserPath, SheetsThatSaveOpenOnTheirFirstFieldWithSaveTheDefault)
{
    if (!userPathProcess())
        return;
    UserPathApp shell;
    storeCameraSystems(shell);
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(shell.add(UserPathApp::AddItem::camera));

    const auto openProtect = [&](bool adding) {
        ASSERT_TRUE(shell.click(QStringLiteral("connectionKind.uniFiProtect")));
        ASSERT_TRUE(openDiscovery());
        if (adding)
            ASSERT_TRUE(openProtectSystemEditor(QStringLiteral("unifi.addAnotherSystem"), QStringLiteral("unifi.addSystem"), kDialogDeadline));
        else
            ASSERT_TRUE(shell.click(shell.button(QStringLiteral("Edit Console"), nullptr, kDialogDeadline)));
    };
    const auto openRhombus = [&](const QString& button) {
        ASSERT_TRUE(shell.click(QStringLiteral("connectionKind.rhombus")));
        ASSERT_TRUE(openDiscovery());
        ASSERT_TRUE(shell.click(button, nullptr, kDialogDeadline));
    };
    const struct {
        const char* what;
        std::function<void()> open;
        QString field;
        QString save;
        // Whether Save is on as it opens (the stored ones): Return at once presses it.
        bool saveOn;
    } sheets[] = {
        {"Add UniFi Protect System", [&] { openProtect(true); }, QStringLiteral("unifi.systemEditor.name"),
         QStringLiteral("unifi.systemEditor.save"), false},
        {"Edit UniFi Protect System", [&] { openProtect(false); }, QStringLiteral("unifi.systemEditor.name"),
         QStringLiteral("unifi.systemEditor.save"), true},
        {"Add Rhombus Organization", [&] { openRhombus(QStringLiteral("rhombus.addOrganization")); }, QStringLiteral("rhombus.name"),
         QStringLiteral("rhombus.save"), false},
        {"Edit Rhombus Organization", [&] { openRhombus(QStringLiteral("rhombus.edit")); }, QStringLiteral("rhombus.name"),
         QStringLiteral("rhombus.save"), true},
    };
    for (const auto& sheet : sheets) {
        SCOPED_TRACE(sheet.what);
        ASSERT_NO_FATAL_FAILURE(sheet.open());
        auto* field = shell.waitFor<QLineEdit>(sheet.field, kDialogDeadline);
        ASSERT_TRUE(field);
        QPointer<QWidget> window = field->window();
        activate(window);
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field; }, kDialogDeadline))
            << "the focus is on " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
        auto* save = qobject_cast<QPushButton*>(UserPathApp::find(sheet.save, window));
        ASSERT_TRUE(save);
        // One default, Save, as the tree reads it.
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            QAccessibleInterface* read = QAccessible::queryAccessibleInterface(button);
            ASSERT_TRUE(read);
            EXPECT_EQ(bool(read->state().defaultButton), button == save) << button->text().toStdString();
        }
        if (sheet.saveOn) {
            // Return as it opens, on whatever holds the focus, presses Save and not Cancel.
            QWidget* focused = QApplication::focusWidget();
            ASSERT_TRUE(focused);
            QSignalSpy saved(save, &QAbstractButton::clicked);
            QTest::keyClick(focused, Qt::Key_Return);
            UserPathApp::settle();
            EXPECT_EQ(saved.count(), 1) << "Return at once did not save";
        }
        if (window && window->isVisible())
            window->close();
        ASSERT_TRUE(waitUntil([&] { return !window || !window->isVisible(); }, kDialogDeadline));
        UserPathApp::settle();
    }
}
