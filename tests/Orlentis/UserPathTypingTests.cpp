// A person types into a field while a monitored camera sends events: pages and rows that follow the
// events update around the field, and no key is lost, the focus stays and the caret stays at the
// end of what was typed. The application as it ships, used through its windows (UserPathSupport.h).

#include "UserPathSupport.h"

#include "CameraPersistence/CameraAutomationCatalog.h"
#include "CameraPersistence/CameraCatalog.h"

#include "Support/FakeOnvifDevice.h"
#include "Support/TestCamera.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

QString focusName()
{
    QWidget* focused = QApplication::focusWidget();
    return focused ? focused->objectName() : QStringLiteral("(none)");
}

// How many events of the camera the application has taken in so far.
std::int64_t eventsTakenIn(const CameraAutomationCatalog& catalog, const QUuid& cameraID)
{
    std::int64_t count = 0;
    for (const auto& type : catalog.learnedTypes()) {
        if (type.cameraID == cameraID)
            count += type.count;
    }
    return count;
}

// Clicks into the field as a person does, then types `text` a few keys at a time; between the
// groups the device sends motion and the application takes the event in before the next key. Keys
// go to whichever widget has the focus, as a keyboard's do.
void typeWhileEventsArrive(QLineEdit* field, const QString& text, FakeOnvifDevice& device,
                           const CameraAutomationCatalog& catalog, const QUuid& cameraID)
{
    ASSERT_TRUE(field);
    field->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(field->window()));
    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); })) << "focus on " << focusName().toStdString();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    constexpr int kKeysBetweenEvents = 3;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i % kKeysBetweenEvents == 0) {
            const auto before = eventsTakenIn(catalog, cameraID);
            device.tell("motion");
            ASSERT_TRUE(waitUntil([&] { return eventsTakenIn(catalog, cameraID) > before; }, 20000))
                << "the motion before key " << i << " is taken in";
        }
        QWidget* focused = QApplication::focusWidget();
        ASSERT_EQ(focused, field) << "key " << i << " would go to " << focusName().toStdString();
        QTest::keyClick(focused, text.at(i).toLatin1());
        UserPathApp::settle(30);
    }
    // A last event after the last key.
    const auto before = eventsTakenIn(catalog, cameraID);
    device.tell("motion");
    ASSERT_TRUE(waitUntil([&] { return eventsTakenIn(catalog, cameraID) > before; }, 20000));
    UserPathApp::settle(200);
    EXPECT_EQ(field->text(), text);
    EXPECT_TRUE(field->hasFocus()) << "focus on " << focusName().toStdString();
    EXPECT_EQ(field->cursorPosition(), text.size());
}

} // namespace

TEST(UserPath, TypingWhileACameraSendsEventsLosesNoKeyAndKeepsTheFocusAndCaret)
{
    if (QGuiApplication::platformName() == u"offscreen")
        GTEST_SKIP() << "window activation needs a display; the run under a display checks this";
    if (!userPathProcess())
        return;
    TestCamera stream;
    ASSERT_NE(stream.port(), 0);
    FakeOnvifDevice device({QStringLiteral("--stream-uri"), stream.url(), QStringLiteral("--events"), QStringLiteral("on-request")});
    ASSERT_TRUE(device.isReady());

    UserPathApp shell;
    CameraHomeView& window = shell.window();
    CameraAutomationCatalog& automation = shell.app().automationCatalog();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // An ONVIF camera added in the editor, its events monitored from Automations.
    QAction* addCamera = window.addMenuButton()->menu()->actions().value(0);
    ASSERT_TRUE(addCamera);
    addCamera->trigger();
    ASSERT_TRUE(shell.click(QStringLiteral("connectionKind.onvif")));
    ASSERT_TRUE(shell.type(QStringLiteral("camera.endpoint"), device.url().toString()));
    ASSERT_TRUE(shell.type(QStringLiteral("camera.username"), QStringLiteral("admin")));
    ASSERT_TRUE(shell.type(QStringLiteral("camera.password"), QStringLiteral("secret")));
    ASSERT_TRUE(shell.click(QStringLiteral("camera.connect")));
    ASSERT_TRUE(shell.click(QStringLiteral("stream.profile_1"), nullptr, 30000));
    ASSERT_TRUE(shell.type(QStringLiteral("camera.name"), QStringLiteral("Front Door")));
    ASSERT_TRUE(shell.click(QStringLiteral("camera.save"), nullptr, 30000));
    ASSERT_TRUE(waitUntil([&] { return shell.app().cameraCatalog().cameras().size() == 1; }, 20000));
    const CameraRecord camera = shell.app().cameraCatalog().cameras().front();
    ASSERT_TRUE(shell.openWorkspace(MainWorkspace::automations));
    ASSERT_TRUE(shell.click(shell.button(QStringLiteral("Camera Events"), window.currentPage())));
    ASSERT_TRUE(shell.click(shell.button(QStringLiteral("Front Door"), window.currentPage())));
    ASSERT_TRUE(shell.click(QStringLiteral("automation.cameraEvents.monitor")));
    ASSERT_TRUE(waitUntil([&] { return device.count(QStringLiteral("PullMessages")) > 0; }, 10000));

    // The rule editor's name, opened from the motion type on the events page, which lists the
    // types as they arrive.
    device.tell("motion");
    const auto motionRow = [&]() -> QAbstractButton* {
        for (auto* row : window.currentPage()->findChildren<QAbstractButton*>(QStringLiteral("automation.cameraEvents.type"))) {
            if (row->isVisible() && row->accessibleName().contains(QStringLiteral("otion")))
                return row;
        }
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return motionRow() != nullptr; }, 20000));
    UserPathApp::settle();
    ASSERT_TRUE(shell.click(motionRow()));
    ASSERT_TRUE(shell.click(QStringLiteral("automation.eventType.connect")));
    {
        SCOPED_TRACE("rule name");
        ASSERT_NO_FATAL_FAILURE(typeWhileEventsArrive(UserPathApp::waitFor<QLineEdit>(QStringLiteral("rule.name")),
                                                      QStringLiteral("Motion at the door"), device, automation,
                                                      camera.id));
    }
    shell.screenshot(QStringLiteral("typing-rule-name"));
    ASSERT_TRUE(shell.click(QStringLiteral("rule.save")));
    ASSERT_TRUE(waitUntil([&] { return automation.rules().size() == 1; }));

    // The library's search.
    ASSERT_TRUE(shell.openWorkspace(MainWorkspace::cameras));
    {
        SCOPED_TRACE("library search");
        ASSERT_NO_FATAL_FAILURE(typeWhileEventsArrive(UserPathApp::waitFor<QLineEdit>(QStringLiteral("librarySearch")),
                                                      QStringLiteral("Front"), device, automation, camera.id));
    }
    shell.screenshot(QStringLiteral("typing-library-search"));

    // The camera editor's name, for the saved camera.
    window.model().openCameraEditor(CameraEditorPage{camera});
    {
        SCOPED_TRACE("camera name");
        ASSERT_NO_FATAL_FAILURE(typeWhileEventsArrive(UserPathApp::waitFor<QLineEdit>(QStringLiteral("camera.name")),
                                                      QStringLiteral("Front Door East"), device, automation,
                                                      camera.id));
    }
    shell.screenshot(QStringLiteral("typing-camera-name"));
}
