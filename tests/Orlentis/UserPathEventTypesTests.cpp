// The event types of an ONVIF camera as its events page lists them under "All events": each reads
// apart from the others, and an automation connected from one runs on the messages it names. The
// application as it ships, used through its windows (UserPathSupport.h).

#include "UserPathAutomation.h"
#include "UserPathSupport.h"

#include "CameraPersistence/CameraAutomationCatalog.h"
#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "Models/CameraActionExecution.h"
#include "OrlentisAutomation/AutomationTexts.h"

#include "Support/FakeOnvifDevice.h"
#include "Support/FakeServiceServer.h"
#include "Support/TestCamera.h"

#include <QAbstractButton>
#include <QLabel>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

qsizetype succeededRuns(const CameraAutomationCatalog& catalog, const QString& actionName)
{
    return std::count_if(catalog.history().cbegin(), catalog.history().cend(), [&](const CameraActionExecution& run) {
        return run.actionName == actionName && run.status == CameraActionExecution::Status::succeeded;
    });
}

QString labelText(QWidget* row, const QString& objectName)
{
    auto* label = row->findChild<QLabel*>(objectName);
    return label && label->isVisible() ? label->text() : QString();
}

// The type rows the page shows, as a person reads them: the name, and the topic where it shows.
QList<QAbstractButton*> typeRows(QWidget* page)
{
    QList<QAbstractButton*> rows;
    for (auto* row : page->findChildren<QAbstractButton*>(QStringLiteral("automation.cameraEvents.type"))) {
        if (row->isVisible())
            rows.append(row);
    }
    return rows;
}

QString shownText(QAbstractButton* row)
{
    return labelText(row, QStringLiteral("automation.cameraEvents.typeName")) + u'\n'
           + labelText(row, QStringLiteral("automation.cameraEvents.typeTopic"));
}

} // namespace

// The fake device (recorded from a camera) advertises VideoSource/MotionAlarm and reports motion on
// RuleEngine/CellMotionDetector/Motion. Under "All events" both used to read "Motion detected", the
// advertised one first; an automation made from it waited for messages the device never sent.
TEST(UserPath, EachTypeUnderAllEventsReadsApartAndRunsOnTheMessagesItNames)
{
    if (!userPathProcess())
        return;
    TestCamera stream;
    ASSERT_NE(stream.port(), 0);
    FakeOnvifDevice device({QStringLiteral("--stream-uri"), stream.url(), QStringLiteral("--events"), QStringLiteral("on-request")});
    ASSERT_TRUE(device.isReady());
    FakeServiceServer hook;

    UserPathApp shell;
    CameraHomeView& window = shell.window();
    CameraAutomationCatalog& automation = shell.app().automationCatalog();
    const auto hookAction = [&](const QString& name, const QString& path) {
        CameraActionDefinition action(QUuid::createUuid(), name, CameraActionKind::url);
        action.requestURL = hook.baseURL().toString() + path;
        return action;
    };
    const CameraActionDefinition onMotion = hookAction(QStringLiteral("Tell the hook of motion"), QStringLiteral("/motion"));
    const CameraActionDefinition onAlarm = hookAction(QStringLiteral("Tell the hook of the alarm"), QStringLiteral("/alarm"));
    ASSERT_TRUE(automation.upsertAction(onMotion));
    ASSERT_TRUE(automation.upsertAction(onAlarm));
    CameraRecord camera = rtspCamera(QStringLiteral("Front door"));
    camera.kind = CameraConnectionKind::onvif;
    camera.endpoint = device.url().toString();
    camera.profileToken = QStringLiteral("profile_1");
    camera.username = QStringLiteral("admin");
    camera.password = QStringLiteral("secret");
    ASSERT_TRUE(automation.setMonitoring(camera.id, true));
    ASSERT_TRUE(finished(shell.app().cameraCatalog().upsert(camera)));
    ASSERT_TRUE(waitUntil([&] { return device.count(QStringLiteral("PullMessages")) > 0; }, 20000));
    device.tell("motion");
    ASSERT_TRUE(waitUntil([&] {
        const auto type = std::find_if(automation.learnedTypes().cbegin(), automation.learnedTypes().cend(),
                                       [](const auto& learned) { return learned.descriptor.id == motionTypeID(); });
        return type != automation.learnedTypes().cend() && type->count > 0;
    }, 30000)) << "the motion is observed";

    // Automations › Camera Events › Front door › All events.
    const auto openAllEvents = [&] {
        ASSERT_TRUE(shell.openWorkspace(MainWorkspace::automations));
        ASSERT_TRUE(shell.click(shell.button(QStringLiteral("Camera Events"), window.currentPage())));
        ASSERT_TRUE(shell.click(shell.button(QStringLiteral("Front door"), window.currentPage())));
        ASSERT_TRUE(shell.click(QStringLiteral("automation.cameraEvents.allChip")));
        UserPathApp::settle();
    };
    ASSERT_NO_FATAL_FAILURE(openAllEvents());
    const auto rows = typeRows(window.currentPage());
    ASSERT_GE(rows.size(), 5) << "four advertised types and the observed one";
    QStringList shown, spoken;
    for (auto* row : rows) {
        shown.append(shownText(row));
        spoken.append(row->accessibleName());
    }
    const auto named = [&](const QString& name) {
        return std::count_if(rows.cbegin(), rows.cend(), [&](QAbstractButton* row) {
            return labelText(row, QStringLiteral("automation.cameraEvents.typeName")) == name;
        });
    };
    EXPECT_EQ(named(QStringLiteral("Motion detected")), 1) << "the motion the device reports, and only it";
    EXPECT_EQ(QStringList(shown).removeDuplicates(), 0) << shown.join(u'|').toStdString();
    EXPECT_EQ(QStringList(spoken).removeDuplicates(), 0) << spoken.join(u'|').toStdString();
    shell.screenshot(QStringLiteral("all-events"));

    // An automation made from the row a person reads as "Motion detected", running an action of the
    // library; then motion, three times.
    const auto connectRow = [&](const QString& name, const CameraActionDefinition& action) {
        QAbstractButton* chosen = nullptr;
        for (auto* row : typeRows(window.currentPage())) {
            if (labelText(row, QStringLiteral("automation.cameraEvents.typeName")) == name) {
                chosen = row;
                break;
            }
        }
        ASSERT_TRUE(chosen) << name.toStdString();
        ASSERT_TRUE(shell.click(chosen));
        ASSERT_TRUE(shell.click(QStringLiteral("automation.eventType.connect")));
        ASSERT_TRUE(UserPathApp::waitFor(QStringLiteral("rule.save")));
        QAbstractButton* add = shell.button(QStringLiteral("Add ") + action.name, window.currentPage(), 1000);
        if (!add || !add->isVisible()) {
            ASSERT_TRUE(shell.click(QStringLiteral("rule.libraryDisclosure")));
            add = shell.button(QStringLiteral("Add ") + action.name, window.currentPage());
        }
        ASSERT_TRUE(shell.click(add));
        const qsizetype before = automation.rules().size();
        ASSERT_TRUE(shell.click(QStringLiteral("rule.save")));
        ASSERT_TRUE(waitUntil([&] { return automation.rules().size() == before + 1; }));
    };
    ASSERT_NO_FATAL_FAILURE(connectRow(QStringLiteral("Motion detected"), onMotion));
    int ran = 0;
    for (int i = 1; i <= 3; ++i) {
        device.tell("motion");
        if (waitUntil([&] { return succeededRuns(automation, onMotion.name) >= i; }, 20000))
            ++ran;
    }
    EXPECT_EQ(ran, 3) << "motion runs the automation made from \"Motion detected\"";

    // The advertised motion alarm has its own name, and runs on the alarm.
    ASSERT_NO_FATAL_FAILURE(openAllEvents());
    ASSERT_NO_FATAL_FAILURE(connectRow(eventDisplayName(QStringLiteral("VideoSource/MotionAlarm")), onAlarm));
    EXPECT_NE(eventDisplayName(QStringLiteral("VideoSource/MotionAlarm")), QStringLiteral("Motion detected"));
    device.tell("alarm");
    EXPECT_TRUE(waitUntil([&] { return succeededRuns(automation, onAlarm.name) == 1; }, 20000));
    EXPECT_EQ(succeededRuns(automation, onMotion.name), 3) << "the alarm is not motion";
}
