// The application as it ships, used as a person uses it: started through its standard composition,
// its windows driven by their controls, only the network peers local fakes (UserPathSupport.h).

#include "UserPathSupport.h"

#include "CameraPersistence/CameraAutomationCatalog.h"
#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "Models/CameraActionExecution.h"
#include "OrlentisDesign/WorkspacePill.h"

#include "Support/FakeOnvifDevice.h"
#include "Support/FakeServiceServer.h"
#include "Support/TestCamera.h"

#include <QImage>
#include <QLabel>
#include <QUrl>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

// The runs of the action named `name`, in the catalog's history.
QList<CameraActionExecution> runsOf(const CameraAutomationCatalog& catalog, const QString& name)
{
    QList<CameraActionExecution> runs;
    for (const auto& run : catalog.history()) {
        if (run.actionName == name)
            runs.append(run);
    }
    return runs;
}

bool hasSucceeded(const QList<CameraActionExecution>& runs)
{
    return std::any_of(runs.cbegin(), runs.cend(),
                       [](const auto& run) { return run.status == CameraActionExecution::Status::succeeded; });
}

qsizetype unfinished(const CameraAutomationCatalog& catalog)
{
    using Status = CameraActionExecution::Status;
    return std::count_if(catalog.history().cbegin(), catalog.history().cend(),
                         [](const auto& run) { return run.status == Status::queued || run.status == Status::running; });
}

QString describe(const CameraAutomationCatalog& catalog)
{
    QStringList lines;
    for (const auto& run : catalog.history())
        lines.append(run.actionName + u' ' + rawValue(run.status) + u' ' + run.message);
    return lines.join(u'\n');
}

// A new action made from the rule editor: its kind, its name, then what `fill` types; saved.
void createAction(const QString& kind, const QString& name, const std::function<void()>& fill = {})
{
    ASSERT_TRUE(UserPathApp::click(QStringLiteral("rule.createAction")));
    ASSERT_TRUE(UserPathApp::click(QStringLiteral("actionEditor.kind.") + kind));
    ASSERT_TRUE(UserPathApp::type(QStringLiteral("actionEditor.name"), name));
    if (fill)
        fill();
    ASSERT_TRUE(UserPathApp::click(QStringLiteral("actionEditor.save")));
    // Saving returns to the rule, which then holds the action.
    ASSERT_TRUE(UserPathApp::waitFor(QStringLiteral("rule.save")));
}

} // namespace

// README's "Automating a camera": an ONVIF camera added in the editor, "Monitor events" switched on
// on its events page (the device is subscribed at once), a rule with an HTTP and a snapshot action
// built in the rule editor, motion from the device runs both, and switched off the pulls stop.
TEST(UserPath, MonitoringAnOnvifCameraRunsARuleOnMotionUntilSwitchedOff)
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

    // The camera, from the toolbar's Add menu, connected and saved in the editor.
    ASSERT_TRUE(shell.add(UserPathApp::AddItem::camera));
    ASSERT_TRUE(shell.click(QStringLiteral("connectionKind.onvif")));
    ASSERT_TRUE(shell.type(QStringLiteral("camera.endpoint"), device.url().toString()));
    ASSERT_TRUE(shell.type(QStringLiteral("camera.username"), QStringLiteral("admin")));
    ASSERT_TRUE(shell.type(QStringLiteral("camera.password"), QStringLiteral("secret")));
    ASSERT_TRUE(shell.click(QStringLiteral("camera.connect")));
    ASSERT_TRUE(shell.click(QStringLiteral("stream.profile_1"), nullptr, 30000));
    ASSERT_TRUE(shell.type(QStringLiteral("camera.name"), QStringLiteral("Front Door")));
    shell.screenshot(QStringLiteral("1-editor"));
    ASSERT_TRUE(shell.click(QStringLiteral("camera.save"), nullptr, 30000));
    ASSERT_TRUE(waitUntil([&] { return shell.app().cameraCatalog().cameras().size() == 1; }, 20000));
    const CameraRecord camera = shell.app().cameraCatalog().cameras().front();
    EXPECT_EQ(camera.kind, CameraConnectionKind::onvif);

    // Its events page, from Automations' Cameras; monitoring subscribes within seconds.
    ASSERT_TRUE(shell.openWorkspace(MainWorkspace::automations));
    shell.screenshot(QStringLiteral("2-automations"));
    const auto openEventsPage = [&] {
        ASSERT_TRUE(shell.click(shell.button(QStringLiteral("Camera Events"), window.currentPage())));
        ASSERT_TRUE(shell.click(shell.button(QStringLiteral("Front Door"), window.currentPage())));
        ASSERT_TRUE(shell.waitFor(QStringLiteral("automation.cameraEvents.monitor")));
    };
    openEventsPage();
    EXPECT_EQ(device.count(QStringLiteral("CreatePullPointSubscription")), 0) << "nothing is monitored yet";
    ASSERT_TRUE(shell.click(QStringLiteral("automation.cameraEvents.monitor")));
    EXPECT_TRUE(automation.monitoredCameraIDs().contains(camera.id));
    ASSERT_TRUE(waitUntil([&] { return device.count(QStringLiteral("PullMessages")) > 0; }, 10000))
        << "the device is subscribed and pulled within seconds";
    EXPECT_EQ(device.count(QStringLiteral("CreatePullPointSubscription")), 1);

    // Motion in front of the camera shows its type; a rule for it, with an HTTP and a snapshot
    // action made in the editor.
    device.tell("motion");
    // Rows are rebuilt as types arrive: looked up again right before the click.
    const auto motionRow = [&]() -> QAbstractButton* {
        for (auto* row : window.currentPage()->findChildren<QAbstractButton*>(QStringLiteral("automation.cameraEvents.type"))) {
            if (row->isVisible() && row->accessibleName().contains(QStringLiteral("otion")))
                return row;
        }
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return motionRow() != nullptr; }, 20000)) << "the motion is observed";
    shell.screenshot(QStringLiteral("2-events-page"));
    UserPathApp::settle();
    ASSERT_TRUE(shell.click(motionRow()));
    ASSERT_TRUE(shell.click(QStringLiteral("automation.eventType.connect")));
    ASSERT_TRUE(shell.type(QStringLiteral("rule.name"), QStringLiteral("Motion at the door")));
    const QString hookURL = hook.baseURL().toString() + QStringLiteral("/motion");
    createAction(QStringLiteral("url"), QStringLiteral("Tell the hook"),
                 [&] { ASSERT_TRUE(shell.type(QStringLiteral("actionEditor.url"), hookURL)); });
    createAction(QStringLiteral("snapshot"), QStringLiteral("Door snapshot"));
    shell.screenshot(QStringLiteral("3-rule-editor"));
    ASSERT_TRUE(shell.click(QStringLiteral("rule.save")));
    ASSERT_TRUE(waitUntil([&] { return automation.rules().size() == 1 && automation.assignments().size() == 2; }));

    // The next motion runs both actions.
    device.tell("motion");
    EXPECT_TRUE(waitUntil([&] {
        return hasSucceeded(runsOf(automation, QStringLiteral("Tell the hook")))
               && hasSucceeded(runsOf(automation, QStringLiteral("Door snapshot")));
    }, 60000)) << describe(automation).toStdString();
    EXPECT_FALSE(hook.requests().isEmpty());
    const auto snapshots = runsOf(automation, QStringLiteral("Door snapshot"));
    ASSERT_FALSE(snapshots.isEmpty());
    ASSERT_FALSE(snapshots.first().outputURLs.isEmpty());
    QImage picture;
    EXPECT_TRUE(picture.load(QUrl(snapshots.first().outputURLs.first()).toLocalFile()));

    // A run still going when monitoring is switched off ends with it, and the device is no longer
    // pulled.
    const qsizetype heard = hook.requests().size();
    hook.enqueue(FakeAnswer{.stall = true});
    device.tell("motion");
    ASSERT_TRUE(waitUntil([&] { return hook.requests().size() > heard; }, 30000));
    openEventsPage();
    ASSERT_TRUE(shell.click(QStringLiteral("automation.cameraEvents.monitor")));
    EXPECT_FALSE(automation.monitoredCameraIDs().contains(camera.id));
    EXPECT_TRUE(waitUntil([&] { return unfinished(automation) == 0; }, 5000)) << describe(automation).toStdString();
    // A pull already sent may still be answered: a long poll holds for at most a second.
    UserPathApp::settle(2500);
    const qsizetype pulls = device.count(QStringLiteral("PullMessages"));
    UserPathApp::settle(4000);
    EXPECT_EQ(device.count(QStringLiteral("PullMessages")), pulls) << "the pulls stop within seconds";
    shell.screenshot(QStringLiteral("4-switched-off"));
}

// A camera with an enabled automation on its motion is deleted from the library: the overview no
// longer counts the automation as enabled, shows its switch off and its event still as the type.
TEST(UserPath, AnAutomationWhoseCameraWasDeletedNoLongerCountsAsEnabled)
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
    motion.title = QStringLiteral("tns1:RuleEngine/CellMotionDetector/Motion");
    automation.learn(porch.id, motion);
    ASSERT_TRUE(automation.upsertRule(CameraEventRule(QUuid::createUuid(), porch.id, motion.id, QStringLiteral("Porch Motion"))));
    ASSERT_TRUE(automation.setMonitoring(porch.id, true));

    const auto pill = [](const QString& name) {
        auto* shown = qobject_cast<WorkspacePill*>(UserPathApp::find(name));
        return shown ? shown->title() : QString();
    };
    const auto caption = [] {
        auto* label = qobject_cast<QLabel*>(UserPathApp::find(QStringLiteral("automation.automationCard.caption")));
        return label ? label->text() : QString();
    };
    ASSERT_TRUE(shell.openWorkspace(MainWorkspace::automations));
    ASSERT_TRUE(waitUntil([&] { return pill(QStringLiteral("automation.enabledPill")) == QStringLiteral("1 enabled"); }));
    EXPECT_EQ(caption(), QStringLiteral("Motion detected"));

    // Deleted as the library deletes a camera, after its question.
    shell.window().model().confirmCameraDeletion(porch);
    ASSERT_TRUE(waitUntil([&] { return app.cameraCatalog().cameras().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return pill(QStringLiteral("automation.monitoredPill")) == QStringLiteral("0 cameras monitored"); }));
    EXPECT_TRUE(waitUntil([&] { return pill(QStringLiteral("automation.enabledPill")) == QStringLiteral("0 enabled"); }))
        << pill(QStringLiteral("automation.enabledPill")).toStdString();
    EXPECT_EQ(caption(), QStringLiteral("Motion detected"));
    auto* toggle = qobject_cast<QAbstractButton*>(UserPathApp::find(QStringLiteral("automation.automationCard.switch")));
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_EQ(pill(QStringLiteral("automation.automationCard.state")), QStringLiteral("Paused"));
    EXPECT_TRUE(UserPathApp::find(QStringLiteral("automation.automationCard.delete")));
    shell.screenshot(QStringLiteral("deleted-camera-overview"));

    // Deleting the automation leaves nothing of the camera's events behind.
    ASSERT_TRUE(shell.click(QStringLiteral("automation.automationCard.delete")));
    auto* confirm = qobject_cast<QAbstractButton*>(UserPathApp::waitFor(QStringLiteral("automation.overview.confirmDelete")));
    ASSERT_TRUE(shell.click(confirm));
    EXPECT_TRUE(waitUntil([&] { return automation.rules().isEmpty() && automation.learnedTypes().isEmpty(); }));
}
