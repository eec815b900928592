// A button that changes the page, pressed from the keyboard, leaves the focus on the new page's first
// field or control: the next key typed or pressed acts there, never on the toolbar. The application
// as it ships, used through its windows (UserPathSupport.h).

#include "UserPathSupport.h"

#include "CameraCapture/CaptureFiles.h"
#include "CameraPersistence/CameraAutomationCatalog.h"
#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "OrlentisAutomationUI/CameraActionEditorView.h"
#include "OrlentisAutomationUI/CameraAutomationView.h"
#include "OrlentisDesign/PageFocus.h"

#include <QApplication>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace orlentis;
using namespace orlentis::test;

TEST(UserPath, AButtonThatChangesThePageLeavesTheFocusOnTheNewPage)
{
    if (!userPathProcess())
        return;
    UserPathApp shell;
    OrlentisApp& app = shell.app();
    CameraAutomationCatalog& automation = app.automationCatalog();
    const CameraRecord porch = rtspCamera(QStringLiteral("Porch"));
    ASSERT_TRUE(finished(app.cameraCatalog().upsert(porch)));
    EventTypeDescriptor motion;
    motion.id = QStringLiteral("porch-motion");
    motion.title = QStringLiteral("Motion");
    automation.learn(porch.id, motion);
    const CameraActionDefinition chime(QUuid::createUuid(), QStringLiteral("Chime"), CameraActionKind::speech);
    ASSERT_TRUE(automation.upsertAction(chime));
    CameraEvent event;
    event.id = QUuid::createUuid();
    event.cameraID = porch.id;
    event.typeID = motion.id;
    const CameraActionExecution run(QUuid::createUuid(), chime, event, QStringLiteral("device"),
                                    CameraActionExecution::Status::succeeded, QStringLiteral("Spoken."));
    automation.recordExecution(run);
    const CameraEventRule rule(QUuid::createUuid(), porch.id, motion.id, QStringLiteral("Porch motion"));
    // Two captures wait for Pictures: saving one leaves the other, and the page its controls.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(CaptureFiles::shared().stage(CameraSnapshot(QByteArray("jpeg"), nimbra::Date::now()),
                                                 QStringLiteral("Porch")));

    shell.window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shell.window()));
    const auto automations = [&]() -> CameraAutomationView* {
        if (!shell.openWorkspace(MainWorkspace::automations))
            return nullptr;
        return qobject_cast<CameraAutomationView*>(shell.window().currentPage());
    };

    struct Entry {
        const char* name;
        // Opens the page the button is on; false when it could not.
        std::function<bool()> open;
        QString button;
        // The control the focus lands on, on the new page.
        QString focused;
    };
    const Entry entries[]{
        {"Save to Pictures in Captures",
         [&] {
             return shell.openWorkspace(MainWorkspace::settings)
                    && shell.click(shell.button(QStringLiteral("Captures"), shell.window().currentPage()))
                    && shell.waitFor(QStringLiteral("captures.save"));
         },
         QStringLiteral("captures.save"), QStringLiteral("captures.retryAll")},
        {"Connect actions",
         [&] {
             auto* view = automations();
             return view && (view->model().navigate(AutomationDestination(EventTypeDestination{porch.id, motion.id})), true);
         },
         QStringLiteral("automation.eventType.connect"), QStringLiteral("rule.name")},
        {"Actions › New action",
         [&] {
             auto* view = automations();
             return view && (view->model().select(WorkspaceSection::actions), true);
         },
         QStringLiteral("automation.newAction"), QStringLiteral("actionEditor.name")},
        {"an Activity run",
         [&] {
             auto* view = automations();
             return view && (view->model().select(WorkspaceSection::activity), true);
         },
         QStringLiteral("automation.historyRow"), QStringLiteral("backButton")},
        {"a run's Back",
         [&] {
             auto* view = automations();
             if (!view)
                 return false;
             view->model().select(WorkspaceSection::activity);
             view->model().navigate(AutomationDestination(run));
             return true;
         },
         QStringLiteral("backButton"), QStringLiteral("automation.historyRow")},
        {"Create action in the rule editor",
         [&] {
             auto* view = automations();
             return view && (view->model().navigate(AutomationDestination(rule)), true);
         },
         QStringLiteral("rule.createAction"), QStringLiteral("actionEditor.name")},
    };
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.name);
        ASSERT_TRUE(entry.open());
        UserPathApp::settle();
        ASSERT_TRUE(pressFromKeyboard(entry.button, shell.window().currentPage()));
        EXPECT_TRUE(waitUntil([&] {
            QWidget* focused = QApplication::focusWidget();
            return focused && focused->objectName() == entry.focused && focused->isVisible()
                   && focused->window() == &shell.window();
        }, 10000))
            << "focus on " << focusedControlName().toStdString();
        shell.screenshot(QStringLiteral("focus-") + entry.button.section(u'.', -1));
    }
}

// The window's own page changes (a workspace chosen in the toolbar, the camera editor opened or
// closed) hand the focus to the new page's first field or control too, never to the toolbar's
// first button, where the next Space would switch workspace.
TEST(UserPath, ChoosingAWorkspaceOrOpeningTheCameraEditorLeavesTheFocusOnTheNewPage)
{
    // Focus follows window activation, which the offscreen platform does not give back to the
    // window after the discard question closes.
    if (QGuiApplication::platformName() == u"offscreen")
        GTEST_SKIP() << "window activation needs a display; the run under a display checks this";
    if (!userPathProcess())
        return;
    UserPathApp shell;
    shell.window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shell.window()));
    const auto segment = [](const char* name) {
        return qobject_cast<QAbstractButton*>(UserPathApp::waitFor(QStringLiteral("workspace-") + QLatin1String(name)));
    };
    const auto clickSegment = [&](const char* name) {
        auto* button = segment(name);
        if (!button)
            return false;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        return true;
    };

    struct Step {
        const char* name;
        // Changes the page as a person does; false when it could not.
        std::function<bool()> act;
    };
    const Step steps[]{
        {"Add Camera on the library, from the keyboard",
         [&] { return pressFromKeyboard(UserPathApp::button(QStringLiteral("Add Camera"), shell.window().currentPage())); }},
        {"Cancel on an untouched camera form, from the keyboard",
         [&] { return pressFromKeyboard(QStringLiteral("camera.cancel"), shell.window().currentPage()); }},
        {"Discard Changes after Cancel on a changed camera form",
         [&] {
             if (!pressFromKeyboard(UserPathApp::button(QStringLiteral("Add Camera"), shell.window().currentPage()))
                 || !UserPathApp::type(QStringLiteral("camera.endpoint"), QStringLiteral("http://127.0.0.1:9/onvif/device_service"))
                 || !pressFromKeyboard(QStringLiteral("camera.cancel"), shell.window().currentPage()))
                 return false;
             QMessageBox* question = nullptr;
             if (!waitUntil([&] { return (question = shell.window().alert()) != nullptr; }, 5000))
                 return false;
             // The question holds the keyboard focus, as a window manager gives it.
             question->activateWindow();
             if (!QTest::qWaitForWindowActive(question))
                 return false;
             return answer(question, QStringLiteral("Discard Changes"));
         }},
        {"Automations clicked while the library holds the focus", [&] { return clickSegment("automations"); }},
        {"Settings clicked while the Cameras button holds the focus",
         [&] {
             auto* cameras = segment("cameras");
             if (!cameras)
                 return false;
             cameras->setFocus(Qt::TabFocusReason);
             return waitUntil([&] { return cameras->hasFocus(); }, 5000) && clickSegment("settings");
         }},
        {"Cameras clicked from Settings", [&] { return clickSegment("cameras"); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        UserPathApp::settle();
        ASSERT_TRUE(step.act());
        EXPECT_TRUE(waitUntil([&] {
            QWidget* page = shell.window().currentPage();
            QWidget* focused = QApplication::focusWidget();
            return page && focused && focused->isVisible() && page->isAncestorOf(focused)
                   && focused == PageFocus::firstControl(page);
        }, 10000))
            << "focus on " << focusedControlName().toStdString();
    }
}

// Back from the action or rule editor, an event type or a camera's events, from the keyboard, the
// focus is on the row of what the page came from (or on Connect actions, for a new rule): never
// the page's search field or its Back button, where the next Space would leave the page.
TEST(UserPath, BackFromAnEditorTheFocusIsOnTheRowItCameFrom)
{
    if (!userPathProcess())
        return;
    UserPathApp shell;
    OrlentisApp& app = shell.app();
    CameraAutomationCatalog& automation = app.automationCatalog();
    // A kind with an event stream: its events page lists the types it learned.
    CameraRecord porch = rtspCamera(QStringLiteral("Porch"));
    porch.kind = CameraConnectionKind::onvif;
    porch.endpoint = QStringLiteral("http://127.0.0.1:9/onvif/device_service");
    ASSERT_TRUE(finished(app.cameraCatalog().upsert(porch)));
    EventTypeDescriptor motion;
    motion.id = QStringLiteral("porch-motion");
    motion.title = QStringLiteral("Motion");
    automation.learn(porch.id, motion);
    const CameraActionDefinition chime(QUuid::createUuid(), QStringLiteral("Chime"), CameraActionKind::speech);
    const CameraActionDefinition siren(QUuid::createUuid(), QStringLiteral("Siren"), CameraActionKind::speech);
    ASSERT_TRUE(automation.upsertAction(chime));
    ASSERT_TRUE(automation.upsertAction(siren));
    const CameraEventRule rule(QUuid::createUuid(), porch.id, motion.id, QStringLiteral("Porch motion"));
    ASSERT_TRUE(automation.upsertRule(rule));

    shell.window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shell.window()));
    ASSERT_TRUE(shell.openWorkspace(MainWorkspace::automations));
    auto* view = qobject_cast<CameraAutomationView*>(shell.window().currentPage());
    ASSERT_TRUE(view);

    EventTypeDescriptor alarm;
    alarm.id = QStringLiteral("porch-alarm");
    alarm.title = QStringLiteral("Alarm");
    automation.learn(porch.id, alarm);
    // Monitored and observed: its events page lists the types only then.
    ASSERT_TRUE(automation.setMonitoring(porch.id, true));
    for (const EventTypeDescriptor* type : {&motion, &alarm}) {
        CameraEvent event;
        event.id = QUuid::createUuid();
        event.cameraID = porch.id;
        event.typeID = type->id;
        event.typeName = type->title;
        event.receivedAt = nimbra::Date::now();
        automation.observe(event);
    }
    // What takes the focus back: the row showing an item, else the control of that name.
    const struct Entry {
        const char* name;
        std::function<void()> open;
        QString leave;
        QString item;
        QString control = {};
    } entries[]{
        {"Cancel in the action editor",
         [&] {
             view->model().select(WorkspaceSection::actions);
             view->model().navigate(AutomationDestination(siren));
         },
         QStringLiteral("actionEditor.cancel"), siren.id.toString()},
        {"Cancel in the rule editor",
         [&] {
             view->model().navigate(AutomationDestination(EventTypeDestination{porch.id, motion.id}));
             view->model().navigate(AutomationDestination(rule));
         },
         QStringLiteral("rule.cancel"), rule.id.toString()},
        // The second of two types, so that the first row is not taken for it.
        {"Back from an event type",
         [&] {
             view->model().select(WorkspaceSection::cameras);
             view->model().navigate(AutomationDestination(CameraDestination{porch.id}));
             view->model().navigate(AutomationDestination(EventTypeDestination{porch.id, motion.id}));
         },
         QStringLiteral("backButton"), motion.id},
        {"Back from a camera's events",
         [&] {
             view->model().select(WorkspaceSection::cameras);
             view->model().navigate(AutomationDestination(CameraDestination{porch.id}));
         },
         QStringLiteral("backButton"), porch.id.toString()},
        {"Cancel in a new rule from Connect actions",
         [&] {
             view->model().select(WorkspaceSection::cameras);
             view->model().navigate(AutomationDestination(CameraDestination{porch.id}));
             view->model().navigate(AutomationDestination(EventTypeDestination{porch.id, alarm.id}));
             ASSERT_TRUE(pressFromKeyboard(QStringLiteral("automation.eventType.connect"), shell.window().currentPage()));
             ASSERT_TRUE(UserPathApp::waitFor(QStringLiteral("rule.cancel"), 10000, shell.window().currentPage()));
         },
         QStringLiteral("rule.cancel"), QString(), QStringLiteral("automation.eventType.connect")},
    };
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.name);
        ASSERT_NO_FATAL_FAILURE(entry.open());
        UserPathApp::settle();
        ASSERT_TRUE(pressFromKeyboard(entry.leave, shell.window().currentPage()));
        EXPECT_TRUE(waitUntil([&] {
            QWidget* focused = QApplication::focusWidget();
            return focused && focused->isVisible() && focused->window() == &shell.window()
                   && (entry.item.isEmpty() ? focused->objectName() == entry.control
                                            : focused->property(PageFocus::kItemProperty).toString() == entry.item);
        }, 10000))
            << "focus on " << focusedControlName().toStdString();
        shell.screenshot(QStringLiteral("focus-back-") + entry.leave.section(u'.', 0, 0));
    }
}

// Each template of the empty Actions page and Overview's "Create automation", focused and pressed
// with Return (a key to the window's focus widget): the template opens the action editor of its
// kind, Escape closes it and the focus is on that template again, not on the first template, the
// search field or the toolbar; "Create automation" opens Camera Events with the focus on its page.
TEST(UserPath, ReturnOnATemplateOpensItsEditorAndEscapeComesBackToIt)
{
    if (!userPathProcess())
        return;
    UserPathApp shell;
    OrlentisApp& app = shell.app();
    const CameraRecord porch = rtspCamera(QStringLiteral("Porch"));
    ASSERT_TRUE(finished(app.cameraCatalog().upsert(porch)));
    shell.window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shell.window()));
    ASSERT_TRUE(shell.openWorkspace(MainWorkspace::automations));
    auto* view = qobject_cast<CameraAutomationView*>(shell.window().currentPage());
    ASSERT_TRUE(view);
    const auto pressKey = [](Qt::Key key) { QTest::keyClick(static_cast<QWidget*>(nullptr), key); };
    const auto focusOn = [&](QAbstractButton* button) {
        activate(&shell.window());
        button->setFocus(Qt::TabFocusReason);
        return waitUntil([&] { return button->hasFocus(); }, 5000);
    };

    view->model().select(WorkspaceSection::actions);
    for (qsizetype index = 0; index < qsizetype(kAllCameraActionKinds.size()); ++index) {
        const CameraActionKind kind = kAllCameraActionKinds[size_t(index)];
        SCOPED_TRACE(rawValue(kind).toStdString());
        QList<QAbstractButton*> templates;
        ASSERT_TRUE(waitUntil([&] {
            templates = view->findChildren<QAbstractButton*>(QStringLiteral("automation.kindCard"));
            templates.erase(std::remove_if(templates.begin(), templates.end(), [](QAbstractButton* card) { return !card->isVisible(); }),
                            templates.end());
            return templates.size() == qsizetype(kAllCameraActionKinds.size());
        }, 10000));
        QPointer<QAbstractButton> pressed = templates.at(index);
        const QString name = pressed->accessibleName();
        ASSERT_TRUE(focusOn(pressed));
        pressKey(Qt::Key_Return);
        CameraActionEditorView* editor = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            editor = view->findChild<CameraActionEditorView*>();
            return editor && editor->isVisible();
        }, 10000)) << "Return on " << name.toStdString() << " opened no editor";
        EXPECT_EQ(editor->model()->action().kind, kind) << "the editor of another kind";
        EXPECT_FALSE(editor->model()->isExistingAction());
        ASSERT_TRUE(PageFocus::isWithin(editor)) << "focus on " << focusedControlName().toStdString();
        pressKey(Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] {
            QWidget* focused = QApplication::focusWidget();
            return focused && focused->isVisible() && focused->objectName() == QLatin1String("automation.kindCard")
                   && focused->accessibleName() == name && !view->findChild<CameraActionEditorView*>();
        }, 10000))
            << "Escape left the focus on " << focusedControlName().toStdString();
        EXPECT_TRUE(app.automationCatalog().actions().isEmpty()) << "a cancelled template saved an action";
    }
    shell.screenshot(QStringLiteral("focus-back-template"));

    // "New action" in the header: its editor, and back on it.
    auto* newAction = qobject_cast<QAbstractButton*>(UserPathApp::waitFor(QStringLiteral("automation.newAction")));
    ASSERT_TRUE(newAction && focusOn(newAction));
    pressKey(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return view->findChild<CameraActionEditorView*>() != nullptr; }, 10000));
    pressKey(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] {
        QWidget* focused = QApplication::focusWidget();
        return focused && focused->isVisible() && focused->objectName() == QLatin1String("automation.newAction");
    }, 10000))
        << "Escape left the focus on " << focusedControlName().toStdString();

    // "Create automation": Camera Events, where an automation starts from a camera.
    view->model().select(WorkspaceSection::overview);
    auto* create = qobject_cast<QAbstractButton*>(UserPathApp::waitFor(QStringLiteral("automation.createAutomation")));
    ASSERT_TRUE(create && focusOn(create));
    pressKey(Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return view->model().section() == WorkspaceSection::cameras; }, 10000));
    EXPECT_TRUE(waitUntil([&] {
        QWidget* page = UserPathApp::find(QStringLiteral("automation.cameras"));
        return page && PageFocus::isWithin(page);
    }, 10000))
        << "focus on " << focusedControlName().toStdString();
    pressKey(Qt::Key_Escape);
    UserPathApp::settle(200);
    EXPECT_FALSE(focusedControlName().startsWith(QLatin1String("workspace-"))) << "Escape put the focus on the toolbar";
}

namespace {

// The scroll area nearest around `control`.
QScrollArea* scrollAreaAround(QWidget* control)
{
    for (QWidget* up = control ? control->parentWidget() : nullptr; up; up = up->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(up))
            return scroll;
    return nullptr;
}

bool shownInScrollArea(QWidget* control, QScrollArea* scroll)
{
    const QRect place(control->mapTo(scroll->viewport(), QPoint(0, 0)), control->size());
    return scroll->viewport()->rect().contains(place);
}

// The control before `control` in the window's tab order, which Tab leaves for it.
QWidget* controlBefore(QWidget* control)
{
    for (QWidget* before = control->previousInFocusChain(); before && before != control;
         before = before->previousInFocusChain())
        if (before->isVisible() && before->isEnabled() && (before->focusPolicy() & Qt::TabFocus))
            return before;
    return nullptr;
}

} // namespace

// On a page that has scrolled, the control that takes the focus is scrolled into view: Tab onto
// the page's Back from the control before it, or the focus given to it.
TEST(UserPath, AControlThatTakesTheFocusOnAScrollingPageIsScrolledIntoView)
{
    if (QGuiApplication::platformName() == u"offscreen")
        GTEST_SKIP() << "window activation needs a display; the run under a display checks this";
    if (!userPathProcess())
        return;
    UserPathApp::Options options;
    // Short enough that each page scrolls.
    options.windowSize = QSize(1100, 460);
    UserPathApp shell(options);
    activate(&shell.window());
    struct Page {
        const char* what;
        std::function<bool()> open;
        // The accessible name of the control at the page's top.
        QString control;
    };
    const Page pages[] = {
        {"the Add page", [&] { return shell.add(UserPathApp::AddItem::camera); }, QStringLiteral("Back to Cameras")},
        {"Send Logs to Support",
         [&] {
             return shell.openWorkspace(MainWorkspace::settings)
                    && shell.click(shell.button(QStringLiteral("Support"), shell.window().currentPage()))
                    && pressFromKeyboard(QStringLiteral("sendLogsRow"));
         },
         QStringLiteral("Back to Support")},
    };
    struct Way {
        const char* what;
        std::function<void(QWidget* control)> focus;
    };
    const Way ways[] = {
        {"Tab from the control before it",
         [](QWidget* control) {
             QWidget* before = controlBefore(control);
             ASSERT_TRUE(before);
             before->setFocus(Qt::TabFocusReason);
             ASSERT_TRUE(waitUntil([&] { return before->hasFocus(); }));
             QTest::keyClick(before, Qt::Key_Tab);
         }},
        {"the focus given to it",
         [](QWidget* control) {
             control->clearFocus();
             control->setFocus(Qt::OtherFocusReason);
         }},
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(page.what);
        ASSERT_TRUE(page.open());
        QAbstractButton* control = UserPathApp::button(page.control, shell.window().currentPage());
        ASSERT_TRUE(control);
        QScrollArea* scroll = scrollAreaAround(control);
        ASSERT_TRUE(scroll);
        ASSERT_TRUE(waitUntil([&] { return scroll->verticalScrollBar()->maximum() > 0; })) << "the page does not scroll";
        for (const Way& way : ways) {
            SCOPED_TRACE(way.what);
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            UserPathApp::settle(100);
            ASSERT_FALSE(shownInScrollArea(control, scroll)) << "the page did not scroll away from it";
            ASSERT_NO_FATAL_FAILURE(way.focus(control));
            ASSERT_TRUE(waitUntil([&] { return control->hasFocus(); })) << "focus on " << focusedControlName().toStdString();
            EXPECT_TRUE(waitUntil([&] { return shownInScrollArea(control, scroll); }, 5000))
                << "the focused control is out of view";
        }
        shell.screenshot(QStringLiteral("focus-scrolled-into-view-") + QString::fromLatin1(page.what).replace(u' ', u'-'));
    }
}
