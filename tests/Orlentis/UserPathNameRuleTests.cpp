// As a person would: every field where a name is typed takes the same rule, with the same sentence
// under it and its Save held back, whatever character class the pasted name carries.

#include "UserPathSupport.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "CameraPersistence/RhombusOrganizationCatalog.h"
#include "CameraPersistence/UniFiProtectSystemCatalog.h"
#include "CameraSupport/TypedName.h"
#include "NimbraCore/UuidText.h"
#include "Orlentis/MainWindowModel.h"
#include "OrlentisDesign/ElidedLabel.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

using namespace orlentis;
using namespace orlentis::test;

namespace {

const QString kControls = QStringLiteral("Remove tabs, line breaks, and other control characters.");
// The test walks every name field of the app: beside a busy suite one step can take several seconds.
constexpr int kDeadline = 20000;

// Pastes `text` over what the field holds, as a person does with a name copied from elsewhere (a
// tab or line break cannot be typed into a one-line field), then leaves the field.
void paste(QLineEdit* field, const QString& text)
{
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(field, &in);
    field->selectAll();
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(field, &out);
    UserPathApp::settle();
}

// The sentence as a person reads it: a shown label in the field's window holding exactly it.
bool shows(QWidget* window, const QString& sentence)
{
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->isVisible() && label->text() == sentence)
            return true;
    }
    return false;
}

struct Field {
    const char* what;
    // Brings the field up, with what else Save needs filled in.
    std::function<void(UserPathApp&)> open;
    QString field;
    QString save;
    // The length the field allows in user-perceived characters.
    qsizetype limit = 200;
    QString subject = QStringLiteral("name");
    // The sentence of a name over the limit, where the field has one of its own.
    QString tooLong = {};
};

// A name mixing scripts, of exactly `count` user-perceived characters: "Ünïcödé 200 " padded with
// characters whose clusters are written out, not found by a boundary finder (Qt's split the emoji
// after Thai and Devanagari).
QString mixedScriptName(qsizetype count)
{
    const QStringList lead = QStringLiteral("Ü n ï c ö d é _ 2 0 0 _").split(u' ');
    const QStringList padding{QStringLiteral("門"), QStringLiteral("カ"), QStringLiteral("ب"), QStringLiteral("מ"),
                              QStringLiteral("ก้"), QStringLiteral("👨\u200D👩\u200D👧\u200D👦"), QStringLiteral("e\u0301"),
                              QStringLiteral("कि"), QStringLiteral("한"), QStringLiteral("Ж"), QStringLiteral("🚪")};
    QString name;
    for (qsizetype i = 0; i < count; ++i)
        name += i < lead.size() ? QString(lead[i]).replace(u'_', u' ') : padding[(i - lead.size()) % padding.size()];
    return name;
}

// A disabled Save that says why, to the pointer and to a screen reader alike.
bool saysWhy(const QString& save)
{
    auto* button = qobject_cast<QWidget*>(UserPathApp::find(save));
    return button && !button->isEnabled() && !button->toolTip().isEmpty()
           && button->accessibleDescription() == button->toolTip();
}

} // namespace

TEST(UserPath, EveryNameFieldRefusesTheSameCharactersWithTheSameSentence)
{
    if (!userPathProcess())
        return;
    UserPathApp shell;
    const CameraRecord porch = rtspCamera(QStringLiteral("Porch"));
    ASSERT_TRUE(finished(shell.app().cameraCatalog().upsert(porch)));

    const Field fields[] = {
        {"group",
         [&](UserPathApp& app) {
             ASSERT_TRUE(app.add(UserPathApp::AddItem::group));
             ASSERT_TRUE(app.click(QStringLiteral("group-camera-") + nimbra::uuidText(porch.id)));
         },
         QStringLiteral("group-name"), QStringLiteral("group-save")},
        {"folder", [](UserPathApp& app) { ASSERT_TRUE(app.click(QStringLiteral("addFolder"))); }, QStringLiteral("folderName"),
         QStringLiteral("folderSave")},
        {"this computer",
         [](UserPathApp& app) {
             ASSERT_TRUE(app.openWorkspace(MainWorkspace::settings));
             ASSERT_TRUE(app.click(app.button(QStringLiteral("Account"), app.window().currentPage())));
         },
         QStringLiteral("deviceNameField"), QStringLiteral("deviceNameSave"), 60, QStringLiteral("name"),
         QStringLiteral("This name is too long. Shorten it to continue.")},
        {"action",
         [](UserPathApp& app) {
             ASSERT_TRUE(app.openWorkspace(MainWorkspace::automations));
             ASSERT_TRUE(app.click(app.button(QStringLiteral("Actions"), app.window().currentPage())));
             ASSERT_TRUE(app.click(QStringLiteral("automation.newAction")));
         },
         QStringLiteral("actionEditor.name"), QStringLiteral("actionEditor.save")},
        {"camera",
         [](UserPathApp& app) {
             // The action above was left unsaved: leaving Automations asks first, and its edits go.
             ASSERT_TRUE(app.click(QStringLiteral("workspace-cameras")));
             QMessageBox* question = nullptr;
             ASSERT_TRUE(waitUntil([&] { return (question = app.window().alert()) != nullptr; }, kDeadline));
             ASSERT_EQ(question->objectName(), QStringLiteral("discard-alert"));
             ASSERT_TRUE(answer(question, QStringLiteral("Discard Changes")));
             ASSERT_TRUE(waitUntil([&] { return app.window().model().workspace() == MainWorkspace::cameras && app.window().currentPage(); }, kDeadline));
             ASSERT_TRUE(app.add(UserPathApp::AddItem::camera));
             ASSERT_TRUE(app.click(QStringLiteral("connectionKind.onvif")));
             ASSERT_TRUE(app.type(QStringLiteral("camera.endpoint"), QStringLiteral("http://127.0.0.1:9/onvif/device_service")));
         },
         QStringLiteral("camera.name"), QStringLiteral("camera.save")},
        {"user name", [](UserPathApp&) {}, QStringLiteral("camera.username"), QStringLiteral("camera.connect"), 256,
         QStringLiteral("user name")},
        {"UniFi Protect system",
         [](UserPathApp& app) {
             ASSERT_TRUE(app.click(QStringLiteral("connectionKind.uniFiProtect")));
             ASSERT_TRUE(openDiscovery());
             ASSERT_TRUE(openProtectSystemEditor(QStringLiteral("unifi.empty.addSystem"),
                                                 QStringLiteral("unifi.addSystem"), kDeadline));
             ASSERT_TRUE(app.type(QStringLiteral("unifi.systemEditor.host"), QStringLiteral("127.0.0.1")));
             ASSERT_TRUE(app.type(QStringLiteral("unifi.systemEditor.apiKey"), QStringLiteral("key")));
         },
         QStringLiteral("unifi.systemEditor.name"), QStringLiteral("unifi.systemEditor.save")},
        {"Rhombus organization",
         [](UserPathApp& app) {
             ASSERT_TRUE(app.click(QStringLiteral("connectionKind.rhombus")));
             ASSERT_TRUE(openDiscovery());
             ASSERT_TRUE(app.click(QStringLiteral("rhombus.addOrganization")));
             ASSERT_TRUE(app.type(QStringLiteral("rhombus.apiKey"), QStringLiteral("key")));
         },
         QStringLiteral("rhombus.name"), QStringLiteral("rhombus.save")},
    };

    struct Name {
        const char* what;
        QString text;
        bool refused;
    };
    const Name names[] = {
        {"plain", QStringLiteral("Porch Gate Ä 門 😀"), false},
        {"tab", QStringLiteral("Porch\tGate"), true},
        {"line feed", QStringLiteral("Porch\nGate"), true},
        {"carriage return", QStringLiteral("Porch\rGate"), true},
        {"escape", QStringLiteral("Porch\x1b[2J"), true},
        {"DEL", QStringLiteral("Porch\x7fGate"), true},
        {"NEL", QStringLiteral("Porch\u0085Gate"), true},
        {"CSI", QStringLiteral("Porch\u009B2J"), true},
        {"right-to-left override", QStringLiteral("Porch\u202EetaG"), true},
        {"isolate", QStringLiteral("Porch\u2066Gate"), true},
        {"line separator", QStringLiteral("Porch\u2028Gate"), true},
        {"paragraph separator", QStringLiteral("Porch\u2029Gate"), true},
        {"non-character U+FFFE", QStringLiteral("Porch\uFFFEGate"), true},
        {"non-character U+FFFF", QStringLiteral("Porch\uFFFFGate"), true},
    };

    QPointer<QWidget> sheet;
    for (const Field& field : fields) {
        SCOPED_TRACE(field.what);
        // The previous field's sheet or prompt is cancelled before the next field is opened.
        if (sheet)
            sheet->close();
        UserPathApp::settle();
        ASSERT_NO_FATAL_FAILURE(field.open(shell));
        auto* edit = shell.waitFor<QLineEdit>(field.field);
        ASSERT_TRUE(edit);
        QWidget* window = edit->window();
        if (window != &shell.window())
            sheet = window;
        const auto saveHeldBack = [&] {
            auto* save = qobject_cast<QWidget*>(UserPathApp::find(field.save));
            return !save || !save->isEnabled();
        };
        for (const Name& name : names) {
            SCOPED_TRACE(name.what);
            paste(edit, name.text);
            EXPECT_EQ(edit->text(), name.text);
            EXPECT_TRUE(waitUntil([&] { return shows(window, kControls) == name.refused; }, kDeadline));
            if (name.refused) {
                EXPECT_TRUE(saveHeldBack());
                EXPECT_TRUE(waitUntil([&] { return saysWhy(field.save); }, kDeadline));
            }
        }
        // The length counts what a person sees: an accent typed as a combining mark adds none, nor
        // does an emoji after Thai or Devanagari split in two.
        const QString tooLong = !field.tooLong.isEmpty()
            ? field.tooLong
            : QStringLiteral("This %1 is too long. Use at most %2 characters.").arg(field.subject).arg(field.limit);
        const struct {
            const char* what;
            QString atLimit;
            QString overLimit;
        } lengths[] = {
            {"combining accents", QStringLiteral("e\u0301").repeated(field.limit),
             QStringLiteral("e\u0301").repeated(field.limit + 1)},
            {"mixed scripts", mixedScriptName(field.limit), mixedScriptName(field.limit + 1)},
        };
        for (const auto& length : lengths) {
            SCOPED_TRACE(length.what);
            paste(edit, length.atLimit);
            EXPECT_EQ(edit->text(), length.atLimit);
            EXPECT_TRUE(waitUntil([&] { return !shows(window, tooLong) && !shows(window, kControls); }, kDeadline));
            paste(edit, length.overLimit);
            EXPECT_TRUE(waitUntil([&] { return shows(window, tooLong); }, kDeadline));
            EXPECT_TRUE(saveHeldBack());
            EXPECT_TRUE(waitUntil([&] { return saysWhy(field.save); }, kDeadline));
        }
        paste(edit, QStringLiteral("Porch"));
        shell.screenshot(QStringLiteral("name-rule-") + QString::fromLatin1(field.what).replace(u' ', u'-'));
    }
}

namespace {

// Every text a widget of `root` shows or tells assistive technologies.
QStringList shownTexts(QWidget* root)
{
    QStringList texts;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        if (!widget->isVisible())
            continue;
        texts << widget->accessibleName() << widget->accessibleDescription() << widget->windowTitle();
        if (auto* label = qobject_cast<QLabel*>(widget))
            texts << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            texts << button->text();
        if (auto* elided = qobject_cast<ElidedLabel*>(widget))
            texts << elided->text();
    }
    return texts;
}

// The shown texts of `root` that hold a control character; each one the test expects to find
// holds `clean`.
QStringList rawTexts(QWidget* root)
{
    QStringList raw;
    for (const QString& text : shownTexts(root)) {
        if (TypedName::hasRefusedCharacter(text))
            raw << text;
    }
    return raw;
}

bool showsText(QWidget* root, const QString& part)
{
    return std::ranges::any_of(shownTexts(root), [&](const QString& text) { return text.contains(part); });
}

} // namespace

TEST(UserPath, StoredNamesWithControlCharactersShowWithoutThemAndBreaksAsSpacesEverywhere)
{
    if (!userPathProcess())
        return;
    UserPathApp shell;
    // Saved before names were checked, or by another device: the record keeps what it was given.
    CameraRecord camera = rtspCamera(QStringLiteral("Gar\u2028age\tDoor\x1b[2J\u202E"), QStringLiteral("rtsp://127.0.0.1:9/none"));
    // A break or separator shows as the space it stood for; the other controls go.
    const QString cameraShown = QStringLiteral("Gar age Door[2J");
    CameraGroupRecord group;
    group.id = QUuid::createUuid();
    group.name = QStringLiteral("Yard\nEast\u2029");
    group.setCameraIDs({camera.id});
    ASSERT_TRUE(finished(shell.app().cameraCatalog().upsert(camera)));
    ASSERT_TRUE(finished(shell.app().groupCatalog().upsert(group)));
    UserPathApp::settle(300);
    EXPECT_EQ(rawTexts(&shell.window()), QStringList());

    // The library's questions before a deletion.
    const struct {
        const char* alert;
        std::function<void()> ask;
        QString shown;
    } questions[] = {
        {"delete-camera-alert", [&] { shell.window().model().askToDeleteCamera(camera); },
         QStringLiteral("Delete Gar age Door[2J? This cannot be undone.")},
        {"delete-group-alert", [&] { shell.window().model().askToDeleteGroup(group); },
         QStringLiteral("Delete Yard East? Its cameras will remain in your library.")},
    };
    for (const auto& question : questions) {
        SCOPED_TRACE(question.alert);
        question.ask();
        auto* alert = shell.waitFor<QMessageBox>(QString::fromLatin1(question.alert));
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->informativeText(), question.shown);
        EXPECT_EQ(rawTexts(alert), QStringList());
        alert->reject();
        UserPathApp::settle();
    }

    // Settings › Menu Bar: the list of cameras the tray may show.
    ASSERT_TRUE(shell.openWorkspace(MainWorkspace::settings));
    ASSERT_TRUE(shell.click(shell.button(QStringLiteral("Menu Bar"), shell.window().currentPage())));
    ASSERT_TRUE(waitUntil([&] { return showsText(&shell.window(), cameraShown); }, kDeadline));
    EXPECT_EQ(rawTexts(&shell.window()), QStringList());
    shell.screenshot(QStringLiteral("stored-names-menu-bar"));

    // The group's mosaic: its tiles, and "Save All Snapshots" while the camera does not stream
    // ("Record All Cameras" is held back until one streams).
    QMainWindow* mosaic = shell.scenes().openPlayback(OrlentisScenes::PlaybackKind::group, group.id);
    ASSERT_TRUE(mosaic);
    ASSERT_TRUE(waitUntil([&] { return showsText(mosaic, cameraShown); }, kDeadline));
    auto* save = mosaic->findChild<QAction*>(QStringLiteral("saveAllSnapshotsAction"));
    ASSERT_TRUE(save);
    ASSERT_TRUE(save->isEnabled());
    save->trigger();
    EXPECT_TRUE(waitUntil([&] { return showsText(mosaic, QStringLiteral("Could not save: Gar age Door[2J.")); }, kDeadline));
    EXPECT_EQ(rawTexts(mosaic), QStringList());
    mosaic->close();

    // The camera editor's UniFi Protect and Rhombus cards, and their edit sheets, which open with
    // the name as it shows: no sentence asks to remove a tab nobody sees.
    const auto system = UniFiProtectSystemRecord::make(QUuid::createUuid(), QStringLiteral("Barn\tConsole"),
                                                       QStringLiteral("127.0.0.1"), 9, QStringLiteral("admin"),
                                                       QStringLiteral("secret"), QStringLiteral("key-1"), std::nullopt, {}, {});
    ASSERT_TRUE(finished(shell.app().uniFiSystemCatalog().upsert(system)));
    const auto organization = RhombusOrganizationRecord::make(QUuid::createUuid(), QStringLiteral("Head\tOffice"),
                                                              QStringLiteral("rhombus-key"), RhombusRegion::unitedStates,
                                                              std::nullopt, {}, {});
    ASSERT_TRUE(finished(shell.app().rhombusCatalog().upsert(organization)));
    const struct {
        const char* kind;
        QString shown;
        std::function<bool()> edit;
        QString field;
    } systems[] = {
        // The lists reload as the page shows: a press on a button they replaced opens nothing.
        {"connectionKind.uniFiProtect", QStringLiteral("Barn Console"),
         [] { return openProtectSystemEditor(QStringLiteral("unifi.editSystem"), {}, kDeadline); },
         QStringLiteral("unifi.systemEditor.name")},
        {"connectionKind.rhombus", QStringLiteral("Head Office"),
         [] {
             return waitUntil([] {
                 return UserPathApp::click(QStringLiteral("rhombus.edit"), nullptr, kDeadline)
                        && waitUntil([] { return UserPathApp::find(QStringLiteral("rhombus.name")) != nullptr; }, 2000);
             }, kDeadline);
         },
         QStringLiteral("rhombus.name")},
    };
    ASSERT_TRUE(shell.openWorkspace(MainWorkspace::cameras));
    ASSERT_TRUE(shell.add(UserPathApp::AddItem::camera));
    for (const auto& item : systems) {
        SCOPED_TRACE(item.kind);
        ASSERT_TRUE(shell.click(QString::fromLatin1(item.kind)));
        ASSERT_TRUE(openDiscovery());
        ASSERT_TRUE(waitUntil([&] { return showsText(&shell.window(), item.shown); }, kDeadline));
        EXPECT_EQ(rawTexts(&shell.window()), QStringList());
        ASSERT_TRUE(item.edit());
        auto* name = shell.waitFor<QLineEdit>(item.field, kDeadline);
        ASSERT_TRUE(name);
        EXPECT_EQ(name->text(), item.shown);
        UserPathApp::settle(200);
        EXPECT_FALSE(shows(name->window(), kControls));
        name->window()->close();
        ASSERT_TRUE(waitUntil([&] { return !UserPathApp::find(item.field); }, kDeadline));
    }
}

// A camera stored with a tab or a right-to-left override in its name opens in the editor with the
// name as its card shows it, Save on: any other change can be saved, and saving stores the name as
// shown. Cancel asks nothing: cleaning the name is no change of the person's.
TEST(UserPath, AStoredNameWithATabOrAnOverrideOpensCleanedInTheCameraEditor)
{
    if (!userPathProcess())
        return;
    UserPathApp shell;
    const struct {
        const char* what;
        QString stored;
        QString shown;
    } names[] = {
        {"tab", QStringLiteral("Back\tYard"), QStringLiteral("Back Yard")},
        {"right-to-left override", QStringLiteral("Gate \u202Eabc"), QStringLiteral("Gate abc")},
    };
    for (const auto& name : names) {
        SCOPED_TRACE(name.what);
        const CameraRecord camera = rtspCamera(name.stored, QStringLiteral("rtsp://127.0.0.1:9/stored"));
        ASSERT_TRUE(finished(shell.app().cameraCatalog().upsert(camera)));
        ASSERT_TRUE(shell.openWorkspace(MainWorkspace::cameras));
        const auto openEditor = [&] {
            auto* actions = qobject_cast<QToolButton*>(shell.button(QStringLiteral("Actions for ") + name.shown));
            ASSERT_TRUE(actions && actions->menu());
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
        };

        ASSERT_NO_FATAL_FAILURE(openEditor());
        auto* field = shell.waitFor<QLineEdit>(QStringLiteral("camera.name"), kDeadline);
        ASSERT_TRUE(field);
        EXPECT_EQ(field->text().toStdString(), name.shown.toStdString());
        auto* save = qobject_cast<QAbstractButton*>(shell.find(QStringLiteral("camera.save")));
        ASSERT_TRUE(save);
        EXPECT_TRUE(waitUntil([&] { return save->isEnabled(); })) << save->toolTip().toStdString();
        EXPECT_FALSE(shows(field->window(), kControls));
        // Cancel without a change: no question, the editor goes.
        ASSERT_TRUE(shell.click(QStringLiteral("camera.cancel")));
        UserPathApp::settle(200);
        EXPECT_FALSE(shell.find(QStringLiteral("discard-alert")));
        ASSERT_TRUE(waitUntil([&] { return !shell.find(QStringLiteral("camera.name")); }, kDeadline));

        // Saved: the name as shown is stored.
        ASSERT_NO_FATAL_FAILURE(openEditor());
        ASSERT_TRUE(shell.waitFor<QLineEdit>(QStringLiteral("camera.name"), kDeadline));
        ASSERT_TRUE(shell.click(QStringLiteral("camera.save"), nullptr, kDeadline));
        EXPECT_TRUE(waitUntil([&] {
            const auto& cameras = shell.app().cameraCatalog().cameras();
            const auto stored = std::ranges::find(cameras, camera.id, &CameraRecord::id);
            return stored != cameras.end() && stored->name == name.shown;
        }, kDeadline));
        ASSERT_TRUE(waitUntil([&] { return !shell.find(QStringLiteral("camera.name")); }, kDeadline));
    }
}
