// As a screen reader meets the application: what it reads of every shown widget, its name and its
// description, is in the person's words, never markup or the code's own names for things.

#include "UserPathSupport.h"

#include "CameraPersistence/CameraAutomationCatalog.h"
#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "CameraPersistence/LibraryFolderCatalog.h"
#include "CameraPersistence/UniFiProtectSystemCatalog.h"
#include "Orlentis/MainWindowModel.h"
#include "OrlentisAutomationUI/CameraAutomationView.h"
#include "OrlentisDesign/FocusKeeping.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

using namespace orlentis;
using namespace orlentis::test;

namespace {

// "<p style=…>", "<table …>", "&amp;": a tooltip's markup read out as a description.
bool looksLikeMarkup(const QString& text)
{
    static const QRegularExpression markup(QStringLiteral("<[a-zA-Z/][^>]*>|&[a-z]+;"));
    return markup.match(text).hasMatch();
}

// Every name, description or state of a shown widget under `root` that misleads a person: words
// they would not say (markup, the code's names, a bare "Destructive"), a combo box named by its
// choice instead of its label, a widget reported focused that is not where the keys go, a control
// that takes no press reported as on.
QStringList wordsNoPersonSays(QWidget* root)
{
    static const QRegularExpression codeName(QStringLiteral("^[a-z0-9]+([-.][a-zA-Z0-9]+)+$"));
    QStringList found;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        if (!widget->isVisible())
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        if (!accessible)
            continue;
        const QString what = widget->objectName() + QStringLiteral(": ");
        for (const QAccessible::Text kind : {QAccessible::Name, QAccessible::Description}) {
            const QString text = accessible->text(kind);
            if (looksLikeMarkup(text) || (codeName.match(text).hasMatch() && text == widget->objectName()))
                found << what + text;
        }
        if (const QString description = accessible->text(QAccessible::Description);
            description == u"Destructive" || description == u"Selected")
            found << what + QStringLiteral("described as \"%1\"").arg(description);
        if (qobject_cast<QComboBox*>(widget) && !widget->accessibleName().isEmpty()
            && accessible->text(QAccessible::Name) != widget->accessibleName())
            found << what + QStringLiteral("combo box \"%1\" named \"%2\"").arg(widget->accessibleName(), accessible->text(QAccessible::Name));
        if (accessible->state().focused && QApplication::focusWidget() != widget)
            found << what + QStringLiteral("reported focused, the focus is elsewhere");
        if (isOffKeepingFocus(widget) && !accessible->state().disabled)
            found << what + QStringLiteral("takes no press but is reported on");
    }
    return found;
}

// The buttons that choose one of several, known by what they are to a person, not by how the
// design kit marked them: the buttons of an exclusive group (the segments), the sections'
// rows, the kinds' tiles, the destinations, the events' chips, the Auto Start rows.
bool choosesOneOfSeveral(const QAbstractButton& button)
{
    if (button.group() && button.group()->exclusive() && button.group()->buttons().size() >= 2)
        return true;
    static const QRegularExpression names(QStringLiteral(
        "^(sidebarRow|connectionKind\\..+|actionEditor\\.(kind|destination)\\..+|automation\\.cameraEvents\\.(observed|all)Chip|auto-start-option)$"));
    return names.match(button.objectName()).hasMatch();
}

// The buttons that open and close a section below them.
bool opensASection(const QAbstractButton& button)
{
    return QString::fromLatin1(button.metaObject()->className()).endsWith(QLatin1String("RuleEditorDisclosure"))
           || button.objectName() == u"actionEditor.advanced" || button.objectName() == u"durationControl.exact";
}

// How a screen reader meets the shown choices and expanders under `root`: each choice a radio
// button, checked as chosen, in a group with a name; each expander a button whose state is
// expanded or collapsed. Misreadings go to `found`; the groups and expanders met, by name, to
// `met`.
void readChoices(QWidget& root, QStringList& found, QSet<QString>& met)
{
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
        if (!button->isVisible())
            continue;
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(button);
        if (!read)
            continue;
        const QString what = (button->objectName().isEmpty() ? read->text(QAccessible::Name) : button->objectName()) + QStringLiteral(": ");
        if (choosesOneOfSeveral(*button)) {
            if (read->role() != QAccessible::RadioButton) {
                found << what + QStringLiteral("read as role %1, not a radio button").arg(int(read->role()));
                continue;
            }
            if (button->isCheckable() && read->state().checked != button->isChecked())
                found << what + QStringLiteral("checked is not what it shows");
            QAccessibleInterface* group = read->parent();
            while (group && group->role() != QAccessible::Grouping && group->role() != QAccessible::Dialog
                   && group->role() != QAccessible::Window)
                group = group->parent();
            if (!group || group->role() != QAccessible::Grouping || group->text(QAccessible::Name).isEmpty())
                found << what + QStringLiteral("in no named group");
            else
                met.insert(group->text(QAccessible::Name));
        } else if (opensASection(*button)) {
            const QAccessible::State state = read->state();
            if (read->role() != QAccessible::Button || !state.expandable || state.expanded == state.collapsed)
                found << what + QStringLiteral("reads no expanded or collapsed state");
            else if (const QString description = read->text(QAccessible::Description);
                     description == u"Expanded" || description == u"Collapsed")
                found << what + QStringLiteral("says its state as its description");
            else
                met.insert(button->objectName().isEmpty() ? read->text(QAccessible::Name) : button->objectName());
        }
    }
}

} // namespace

// Every choice of one of several on the real pages and sheets is a radio button in a named group
// (the segments of the window, the camera editor, the Protect and Rhombus sheets and the Auto Start
// picker; the sections' rows; the kinds' tiles; the events' chips), and every expander says open
// or closed as its state.
TEST(UserPath, ChoicesReadAsRadioButtonsOfANamedGroupAndExpandersByTheirState)
{
    if (!userPathProcess())
        return;
    UserPathApp shell;
    OrlentisApp& app = shell.app();
    const CameraRecord porch = rtspCamera(QStringLiteral("Porch"), QStringLiteral("rtsp://127.0.0.1:9/porch"));
    ASSERT_TRUE(finished(app.cameraCatalog().upsert(porch)));
    // A camera that reports events, for its events page.
    CameraRecord door = rtspCamera(QStringLiteral("Door"));
    door.kind = CameraConnectionKind::onvif;
    door.endpoint = QStringLiteral("http://127.0.0.1:9/onvif/device_service");
    ASSERT_TRUE(finished(app.cameraCatalog().upsert(door)));
    EventTypeDescriptor motion;
    motion.id = QStringLiteral("door-motion");
    motion.title = QStringLiteral("Motion");
    app.automationCatalog().learn(door.id, motion);
    const CameraEventRule rule(QUuid::createUuid(), door.id, motion.id, QStringLiteral("Door motion"));
    ASSERT_TRUE(app.automationCatalog().upsertRule(rule));
    UserPathApp::settle(300);

    const auto automations = [&](const AutomationDestination& destination) {
        return [&shell, destination] {
            ASSERT_TRUE(shell.openWorkspace(MainWorkspace::automations));
            auto* view = qobject_cast<CameraAutomationView*>(shell.window().currentPage());
            ASSERT_TRUE(view);
            view->model().select(WorkspaceSection::cameras);
            UserPathApp::settle(200);
            view->model().navigate(destination);
        };
    };
    const auto closeSheets = [&shell] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible())
                dialog->reject();
            else if (top->isVisible() && top->isWindow() && top != &shell.window())
                top->close();
        }
        UserPathApp::settle(300);
    };
    CameraActionDefinition recording(QUuid::createUuid(), QStringLiteral("Porch clip"), CameraActionKind::recording);
    const struct Place {
        const char* what;
        std::function<void()> go;
        // What must be met there: group names and expanders' names.
        QStringList expected;
        // Opens the expanders first, so that a state is read both ways.
        QStringList toExpand = {};
    } places[] = {
        {"Cameras", [&] { ASSERT_TRUE(shell.openWorkspace(MainWorkspace::cameras)); }, {QStringLiteral("Workspace")}},
        {"Add a camera › RTSP",
         [&] {
             ASSERT_TRUE(shell.add(UserPathApp::AddItem::camera));
             ASSERT_TRUE(shell.click(QStringLiteral("connectionKind.rtsp")));
         },
         {QStringLiteral("Connection"), QStringLiteral("Transport")}},
        {"Add UniFi Protect System",
         [&] {
             ASSERT_TRUE(shell.click(QStringLiteral("connectionKind.uniFiProtect")));
             ASSERT_TRUE(openDiscovery());
             ASSERT_TRUE(openProtectSystemEditor(QStringLiteral("unifi.empty.addSystem"), QStringLiteral("unifi.addSystem")));
         },
         {QStringLiteral("Sign in with")}},
        {"Add Rhombus Organization",
         [&] {
             closeSheets();
             ASSERT_TRUE(shell.click(QStringLiteral("connectionKind.rhombus")));
             ASSERT_TRUE(openDiscovery());
             ASSERT_TRUE(shell.click(QStringLiteral("rhombus.addOrganization"), nullptr, 20000));
         },
         {QStringLiteral("Region")}},
        {"Settings › Playback › Auto Start",
         [&] {
             closeSheets();
             ASSERT_TRUE(shell.openWorkspace(MainWorkspace::settings));
             ASSERT_TRUE(shell.click(shell.button(QStringLiteral("Playback"), shell.window().currentPage())));
             ASSERT_TRUE(shell.click(QStringLiteral("auto-start-selection")));
         },
         {QStringLiteral("Settings"), QStringLiteral("Show"), QStringLiteral("Auto Start")}},
        {"Automations › Door", automations(AutomationDestination(CameraDestination{door.id})),
         {QStringLiteral("Automations"), QStringLiteral("Events")}},
        {"Automations › a new recording action", automations(AutomationDestination(recording)),
         {QStringLiteral("What should happen?"), QStringLiteral("Save to"), QStringLiteral("actionEditor.advanced"),
          QStringLiteral("durationControl.exact")},
         {QStringLiteral("actionEditor.advanced"), QStringLiteral("durationControl.exact")}},
        {"Automations › Door motion", automations(AutomationDestination(rule)), {QStringLiteral("rule.advancedTiming")},
         {QStringLiteral("rule.advancedTiming")}},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.what);
        ASSERT_NO_FATAL_FAILURE(place.go());
        const auto readAll = [&](QStringList& found, QSet<QString>& met) {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->isVisible())
                    readChoices(*top, found, met);
            }
        };
        QStringList found;
        QSet<QString> met;
        // Pages are built from the event loop: read once all the place should show has come.
        waitUntil([&] {
            found.clear();
            met.clear();
            readAll(found, met);
            return std::ranges::all_of(place.expected, [&](const QString& name) { return met.contains(name); });
        }, 20000);
        for (const QString& name : place.toExpand) {
            EXPECT_TRUE(shell.click(name)) << name.toStdString();
            // The press opened it: the state a screen reader reads says so.
            EXPECT_TRUE(waitUntil([&] {
                QWidget* expander = UserPathApp::find(name);
                QAccessibleInterface* read = expander ? QAccessible::queryAccessibleInterface(expander) : nullptr;
                return read && read->state().expanded && !read->state().collapsed;
            }, 10000)) << name.toStdString() << " reads closed once open";
        }
        readAll(found, met);
        EXPECT_EQ(found.join(u'\n').toStdString(), "");
        for (const QString& expected : place.expected)
            EXPECT_TRUE(met.contains(expected)) << "never met " << expected.toStdString() << "; met "
                                                << QStringList(met.cbegin(), met.cend()).join(u", ").toStdString();
        if (QString::fromUtf8(place.what).contains(u'›'))
            closeSheets();
    }
    closeSheets();
}

// The Protect page makes its content anew when the catalog or the console answers; the focus on
// one of its controls is held meanwhile and given back. Every place it passes through has a name
// a screen reader reads (it announces each focus), never an unnamed panel.
TEST(UserPath, TheFocusPassesThroughNoUnnamedPanelOnTheProtectPage)
{
    if (!userPathProcess())
        return;
    UserPathApp shell;
    UniFiProtectSystemRecord system = UniFiProtectSystemRecord::make(
        QUuid::createUuid(), QStringLiteral("Console"), QStringLiteral("127.0.0.1"), 9, QStringLiteral("admin"),
        QStringLiteral("secret"), QStringLiteral("key-1"), std::nullopt, {}, {});
    ASSERT_TRUE(finished(shell.app().uniFiSystemCatalog().upsert(system)));
    ASSERT_TRUE(shell.openWorkspace(MainWorkspace::cameras));
    ASSERT_TRUE(shell.add(UserPathApp::AddItem::camera));
    ASSERT_TRUE(shell.click(QStringLiteral("connectionKind.uniFiProtect")));
    ASSERT_TRUE(openDiscovery());
    QStringList passed;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [&](QWidget*, QWidget* now) {
        QAccessibleInterface* read = now ? QAccessible::queryAccessibleInterface(now) : nullptr;
        if (now)
            passed << now->objectName() + QStringLiteral(" \"") + (read ? read->text(QAccessible::Name) : QString()) + u'"';
    });
    for (const QString& name : {QStringLiteral("Porch console"), QStringLiteral("Garage console")}) {
        SCOPED_TRACE(name.toStdString());
        auto* edit = qobject_cast<QAbstractButton*>(UserPathApp::waitFor(QStringLiteral("unifi.editSystem"), 20000));
        ASSERT_TRUE(edit);
        activate(edit->window());
        edit->setFocus(Qt::TabFocusReason);
        passed.clear();
        // Renamed elsewhere: the page shows the new name, the focus stays on its Edit.
        system.name = name;
        ASSERT_TRUE(finished(shell.app().uniFiSystemCatalog().upsert(system)));
        ASSERT_TRUE(waitUntil([&] {
            auto* shown = qobject_cast<QAbstractButton*>(UserPathApp::find(QStringLiteral("unifi.editSystem")));
            return shown && shown->hasFocus() && shown->accessibleName().contains(name);
        }, 20000)) << "focus on " << focusedControlName().toStdString() << "; passed " << passed.join(u", ").toStdString();
        const QStringList unnamed = passed.filter(QRegularExpression(QStringLiteral("\"\"$")));
        EXPECT_TRUE(unnamed.isEmpty()) << "passed " << passed.join(u", ").toStdString();
    }
}

TEST(UserPath, WhatAScreenReaderReadsIsInThePersonsWords)
{
    if (!userPathProcess())
        return;
    UserPathApp shell;
    // A name long enough to be shortened where it shows.
    const CameraRecord porch = rtspCamera(QStringLiteral("Porch camera over the side gate and the garden path to the east"),
                                          QStringLiteral("rtsp://127.0.0.1:9/none"));
    ASSERT_TRUE(finished(shell.app().cameraCatalog().upsert(porch)));
    UserPathApp::settle(300);

    for (const MainWorkspace workspace : {MainWorkspace::cameras, MainWorkspace::automations, MainWorkspace::settings}) {
        SCOPED_TRACE(int(workspace));
        ASSERT_TRUE(shell.openWorkspace(workspace));
        UserPathApp::settle(300);
        EXPECT_EQ(wordsNoPersonSays(&shell.window()).join(u'\n').toStdString(), "");
    }

    QMainWindow* camera = shell.scenes().openPlayback(OrlentisScenes::PlaybackKind::camera, porch.id);
    ASSERT_TRUE(camera);
    // A click on the picture shows the camera's controls, its name among them.
    auto* surface = UserPathApp::waitFor(QStringLiteral("videoSurface"), 20000, camera);
    ASSERT_TRUE(surface && surface->parentWidget());
    activate(camera);
    QTest::mouseClick(surface->parentWidget(), Qt::LeftButton, {}, surface->parentWidget()->rect().center());
    ASSERT_TRUE(waitUntil([&] { return UserPathApp::find(QStringLiteral("cameraName"), camera) != nullptr; }, 20000));
    UserPathApp::settle(300);
    EXPECT_EQ(wordsNoPersonSays(camera).join(u'\n').toStdString(), "");
    camera->close();
}

// Under a screen reader, which reads the Move sheet as it is built, the folder being moved is
// offered as a destination no one can choose: not enabled, not focusable, not selectable.
TEST(UserPath, MoveFoldersOwnFolderIsReadAsOneThatCannotBeChosen)
{
    if (QGuiApplication::platformName() == u"offscreen")
        GTEST_SKIP() << "the offscreen platform has no accessibility bridge; the run under a display checks this";
    if (!userPathProcessUnderScreenReader())
        return;
    UserPathApp shell;
    ASSERT_TRUE(QAccessible::isActive()) << "no screen reader's bridge";
    LibraryFolderCatalog& folders = shell.app().folderCatalog();
    const auto garden = folders.create(QStringLiteral("Garden"), LibraryItemKind::cameras, std::nullopt);
    ASSERT_TRUE(garden);
    ASSERT_TRUE(folders.create(QStringLiteral("House"), LibraryItemKind::cameras, std::nullopt));
    ASSERT_TRUE(shell.openWorkspace(MainWorkspace::cameras));
    auto* actions = qobject_cast<QToolButton*>(shell.button(QStringLiteral("Actions for Garden")));
    ASSERT_TRUE(actions && actions->menu());
    QMenu* menu = actions->menu();
    QTimer::singleShot(0, menu, [menu] {
        for (QAction* action : menu->actions()) {
            if (action->text() == QStringLiteral("Move\u2026")) {
                menu->close();
                action->trigger();
            }
        }
    });
    actions->showMenu();
    auto* list = UserPathApp::waitFor(QStringLiteral("subfolders"));
    ASSERT_TRUE(list);
    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->childCount(), 2);
    const struct {
        QString name;
        bool choosable;
    } expected[] = {{QStringLiteral("Garden"), false}, {QStringLiteral("House"), true}};
    for (int index = 0; index < 2; ++index) {
        QAccessibleInterface* row = rows->child(index);
        ASSERT_TRUE(row);
        SCOPED_TRACE(expected[index].name.toStdString());
        EXPECT_EQ(row->text(QAccessible::Name), expected[index].name);
        const QAccessible::State state = row->state();
        EXPECT_EQ(bool(state.disabled), !expected[index].choosable);
        EXPECT_EQ(bool(state.focusable), expected[index].choosable);
        EXPECT_EQ(bool(state.selectable), expected[index].choosable);
    }
    // What is reported focused is where the keys go: Move Here, not the unnamed box of its buttons.
    QWidget* moveHere = UserPathApp::find(QStringLiteral("moveHere"), list->window());
    ASSERT_TRUE(moveHere);
    activate(list->window());
    moveHere->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return moveHere->hasFocus(); }));
    EXPECT_EQ(wordsNoPersonSays(list->window()).join(u'\n').toStdString(), "");
    list->window()->close();
}
