#include "CameraEvents/CameraActionRunner.h"

#include "RunnerTestSupport.h"

#include "CameraPersistence/CameraAutomationConfiguration.h"
#include "Models/EventIdentity.h"
#include "NimbraCore/UuidText.h"

#include <QJsonDocument>

using namespace orlentis;
using namespace orlentis::test;
using Status = CameraActionExecution::Status;
using Phase = CameraEventPhase;

namespace {

const QUuid kCamera = QUuid::fromString(u"00000000-0000-0000-0000-0000000000C1");
const QUuid kSecondChannel = QUuid::fromString(u"00000000-0000-0000-0000-0000000000C2");
const QString kDevice = QStringLiteral("device-A");

class CameraActionRunnerTest : public CatalogFixture {
protected:
    void SetUp() override
    {
        catalog = std::make_unique<CameraAutomationCatalog>(spaceStore(), CameraAutomationCatalog::Environment{clock, {}});
        admission = std::make_unique<CameraActionAdmissionStore>(store);
        runner = std::make_unique<CameraActionRunner>(*catalog, *admission, execute.function(),
                                                      CameraActionRunner::Environment{clock, monotonic});
    }
    void TearDown() override
    {
        runner.reset();
        CatalogFixture::TearDown();
    }

    // A monitored camera with one enabled rule and one snapshot action assigned to every device.
    CameraActionDefinition addAutomation(const QUuid& cameraID, std::int64_t repeatTimeout = 0,
                                         std::set<Phase> phases = {Phase::started, Phase::updated, Phase::occurred})
    {
        CameraActionDefinition action(QUuid::createUuid(), QStringLiteral("Snap"), CameraActionKind::snapshot, at(10 + order));
        action.repeatTimeoutSeconds = repeatTimeout;
        CameraEventRule rule(QUuid::createUuid(), cameraID, QStringLiteral("motion"), QStringLiteral("Motion"), at(10 + order));
        rule.phases = std::move(phases);
        CameraActionAssignment assignment(QUuid::createUuid(), rule.id, action.id, at(10 + order));
        ++order;
        EXPECT_TRUE(catalog->upsertAction(action));
        EXPECT_TRUE(catalog->upsertRule(rule));
        EXPECT_TRUE(catalog->upsertAssignment(assignment));
        EXPECT_TRUE(catalog->setMonitoring(cameraID, true));
        return action;
    }
    void configure(QList<CameraRecord> list = {}, std::optional<QString> device = kDevice)
    {
        if (list.isEmpty())
            list = {cameras.begin(), cameras.end()};
        runner->configure(kCatalogSpace.rawValue, device, {kDevice}, list);
    }
    QList<Status> statuses() const
    {
        QList<Status> all;
        for (const auto& execution : catalog->history())
            all.prepend(execution.status);
        return all;
    }
    qsizetype historyWith(Status status) const
    {
        return std::count_if(catalog->history().begin(), catalog->history().end(),
                             [&](const CameraActionExecution& e) { return e.status == status; });
    }
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    std::shared_ptr<nimbra::ManualMonotonicClock> monotonic = std::make_shared<nimbra::ManualMonotonicClock>();
    ScriptedExecute execute;
    std::unique_ptr<CameraAutomationCatalog> catalog;
    std::unique_ptr<CameraActionAdmissionStore> admission;
    std::unique_ptr<CameraActionRunner> runner;
    QList<CameraRecord> cameras{onvifCamera(kCamera)};
    int order = 0;
};

} // namespace

TEST_F(CameraActionRunnerTest, TwoRecordsOfOneDeviceBothFire)
{
    // Two channels of one Protect camera: the same connection, type and source, two camera records.
    CameraRecord first = onvifCamera(kCamera, QStringLiteral("Channel 1"));
    CameraRecord second = onvifCamera(kSecondChannel, QStringLiteral("Channel 2"));
    cameras = {first, second};
    addAutomation(kCamera);
    addAutomation(kSecondChannel);
    execute.autoSucceed = true;
    configure();
    for (const QUuid& id : {kCamera, kSecondChannel}) {
        CameraEvent event = motionEvent(id);
        event.provider = CameraEventProvider::uniFiProtect;
        event.sourceID = QStringLiteral("protect-device-1");
        runner->handle(event);
    }
    ASSERT_TRUE(waitUntil([&] { return historyWith(Status::succeeded) == 2; }));
    ASSERT_EQ(execute.calls.size(), 2u);
    EXPECT_EQ(execute.calls[0]->camera.id, kCamera);
    EXPECT_EQ(execute.calls[1]->camera.id, kSecondChannel);
    EXPECT_EQ(runner->stateCount(), 2);
}

// Earlier versions saved an automation that holds one action twice; read back, it runs the action
// once per event.
TEST_F(CameraActionRunnerTest, AnActionStoredTwiceInOneAutomationRunsOncePerEvent)
{
    const CameraActionDefinition action = addAutomation(kCamera);
    CameraAutomationConfiguration stored;
    stored.actions = catalog->actions();
    stored.rules = catalog->rules();
    stored.assignments = catalog->assignments();
    stored.monitoredCameraIDs = catalog->monitoredCameraIDs();
    stored.assignments.append(CameraActionAssignment(QUuid::createUuid(), stored.rules.first().id, action.id, at(40)));
    storeRaw(sharedKey(QStringLiteral("automation.config.v1")), QJsonDocument(stored.toJson()).toJson(QJsonDocument::Compact));
    catalog->load();
    EXPECT_EQ(catalog->assignments().size(), 1);

    execute.autoSucceed = true;
    configure();
    runner->handle(motionEvent(kCamera));
    ASSERT_TRUE(waitUntil([&] { return historyWith(Status::succeeded) >= 1 && runner->pendingCount() == 0; }));
    settle();
    EXPECT_EQ(execute.calls.size(), 1u);
    EXPECT_EQ(historyWith(Status::succeeded), 1);
}

TEST_F(CameraActionRunnerTest, StateTableDropsRepeatedPropertyStates)
{
    addAutomation(kCamera, 0, {Phase::initialized, Phase::started, Phase::updated, Phase::ended, Phase::occurred, Phase::deleted});
    execute.autoSucceed = true;
    configure();
    struct Case {
        const char* what;
        CameraEvent event;
        bool runs;
    };
    CameraEvent withData = motionEvent(kCamera, Phase::updated);
    withData.native = EventValue(EventValue::Object{{QStringLiteral("data"), EventValue(1)}, {QStringLiteral("topic"), EventValue("a")}});
    CameraEvent sameDataOtherTopic = withData;
    sameDataOtherTopic.native = EventValue(EventValue::Object{{QStringLiteral("data"), EventValue(1)}, {QStringLiteral("topic"), EventValue("b")}});
    const std::vector<Case> cases = {
        {"first started", motionEvent(kCamera, Phase::started), true},
        {"same state updated", motionEvent(kCamera, Phase::updated), false},
        {"same state initialized", motionEvent(kCamera, Phase::initialized), true},
        {"new state", motionEvent(kCamera, Phase::updated, false), true},
        {"occurred never dropped", motionEvent(kCamera, Phase::occurred, false), true},
        {"native data", withData, true},
        {"other native members than data", sameDataOtherTopic, false},
        {"deleted", motionEvent(kCamera, Phase::deleted), true},
        {"same state after deleted", motionEvent(kCamera, Phase::started), true},
    };
    size_t expected = 0;
    for (const Case& c : cases) {
        runner->handle(c.event);
        expected += c.runs ? 1 : 0;
        ASSERT_TRUE(waitUntil([&] { return execute.calls.size() == expected && runner->pendingCount() == 0; })) << c.what;
        settle();
        EXPECT_EQ(execute.calls.size(), expected) << c.what;
    }
    // After a gap the next state of every key counts as new.
    runner->connectionGap();
    EXPECT_EQ(runner->stateCount(), 0);
    runner->handle(motionEvent(kCamera, Phase::started));
    EXPECT_TRUE(waitUntil([&] { return execute.calls.size() == expected + 1; }));
}

TEST_F(CameraActionRunnerTest, TheStateTableResetsAtItsLimit)
{
    configure();
    for (int i = 0; i <= CameraActionRunner::kStateKeyLimit; ++i) {
        CameraEvent event = motionEvent(kCamera);
        event.propertyID = QString::number(i);
        runner->handle(event);
        EXPECT_EQ(runner->stateCount(), i < CameraActionRunner::kStateKeyLimit ? i + 1 : 1);
    }
}

TEST_F(CameraActionRunnerTest, EventsThatMayNotRunHaveNoEffect)
{
    addAutomation(kCamera);
    execute.autoSucceed = true;
    struct Case {
        const char* what;
        std::optional<QString> device;
        QSet<QString> eligible;
        std::function<void(CameraEvent&)> change;
    };
    const std::vector<Case> cases = {
        {"no device", std::nullopt, {kDevice}, [](CameraEvent&) {}},
        {"device not eligible", kDevice, {QStringLiteral("other")}, [](CameraEvent&) {}},
        {"unknown camera", kDevice, {kDevice}, [](CameraEvent& e) { e.cameraID = QUuid::createUuid(); }},
        {"routing invalid", kDevice, {kDevice}, [](CameraEvent& e) { e.routingValid = false; }},
        {"replay", kDevice, {kDevice}, [](CameraEvent& e) { e.isReplay = true; }},
    };
    for (const Case& c : cases) {
        runner->configure(kCatalogSpace.rawValue, c.device, c.eligible, cameras);
        CameraEvent event = motionEvent(kCamera);
        c.change(event);
        runner->handle(event);
        settle();
        EXPECT_TRUE(execute.calls.empty()) << c.what;
        EXPECT_TRUE(catalog->history().isEmpty()) << c.what;
        EXPECT_EQ(runner->stateCount(), 0) << c.what;
    }
}

TEST_F(CameraActionRunnerTest, AssignmentsForOtherDevicesAndInvalidActionsAreHandledApart)
{
    const auto snap = addAutomation(kCamera);
    // Limit the first assignment to another device, and add one for this device whose action is invalid.
    CameraActionAssignment elsewhere = catalog->assignments().first();
    elsewhere.deviceIDs = {QStringLiteral("other")};
    ASSERT_TRUE(catalog->upsertAssignment(elsewhere));
    CameraActionDefinition broken(QUuid::createUuid(), QString(), CameraActionKind::snapshot, at(50));
    ASSERT_TRUE(catalog->upsertAction(broken));
    CameraActionAssignment here(QUuid::createUuid(), elsewhere.ruleID, broken.id, at(50));
    here.deviceIDs = {kDevice};
    ASSERT_TRUE(catalog->upsertAssignment(here));
    LogCapture log(QStringLiteral("Automation"));
    configure();
    runner->handle(motionEvent(kCamera));
    settle();
    EXPECT_TRUE(execute.calls.empty());
    ASSERT_EQ(catalog->history().size(), 1);
    EXPECT_EQ(catalog->history().first().status, Status::failed);
    EXPECT_EQ(catalog->history().first().message, QStringLiteral("Enter an action name."));
    EXPECT_EQ(log.containing(QStringLiteral("Action rejected action= rule=Motion camera=Porch event=Motion phase=started error=")).size(), 1);
    Q_UNUSED(snap);
}

TEST_F(CameraActionRunnerTest, AtMostFourRunAndThirtyTwoWaitOrRun)
{
    addAutomation(kCamera);
    configure();
    for (int i = 0; i < 33; ++i)
        runner->handle(motionEvent(kCamera, Phase::occurred));
    EXPECT_EQ(runner->pendingCount(), 32);
    ASSERT_TRUE(waitUntil([&] { return execute.calls.size() == 4; }));
    settle();
    EXPECT_EQ(execute.calls.size(), 4u);
    EXPECT_EQ(runner->runningCount(), 4);
    EXPECT_EQ(historyWith(Status::suppressed), 1);
    const auto suppressed = std::find_if(catalog->history().begin(), catalog->history().end(),
                                         [](const auto& e) { return e.status == Status::suppressed; });
    EXPECT_EQ(suppressed->message, QStringLiteral("Action queue is full."));
    // The admission store never saw the suppressed delivery.
    const auto& entries = admission->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.begin()->second.deliveries.size(), 0u); // occurred events without time have no key

    // A fifth job starts only when one of the four ends.
    execute.succeed(0);
    ASSERT_TRUE(waitUntil([&] { return execute.calls.size() == 5; }));
    EXPECT_EQ(runner->pendingCount(), 31);
    EXPECT_EQ(historyWith(Status::succeeded), 1);
}

TEST_F(CameraActionRunnerTest, DuplicatesLeaveNoRecordAndRepeatsWithinTheTimeoutAreSuppressed)
{
    addAutomation(kCamera, 60);
    execute.autoSucceed = true;
    configure();
    CameraEvent event = motionEvent(kCamera, Phase::occurred);
    event.occurrenceID = QStringLiteral("occ-1");
    runner->handle(event);
    ASSERT_TRUE(waitUntil([&] { return historyWith(Status::succeeded) == 1; }));
    const qsizetype before = catalog->history().size();
    runner->handle(event); // the same delivery again
    settle();
    EXPECT_EQ(catalog->history().size(), before);
    CameraEvent next = event;
    next.id = QUuid::createUuid();
    next.occurrenceID = QStringLiteral("occ-2");
    runner->handle(next);
    settle();
    ASSERT_EQ(catalog->history().size(), before + 1);
    EXPECT_EQ(catalog->history().first().status, Status::suppressed);
    EXPECT_EQ(catalog->history().first().message, QStringLiteral("Repeat timeout is active."));
    EXPECT_EQ(execute.calls.size(), 1u);
}

TEST_F(CameraActionRunnerTest, AnEditedActionCancelsWaitingJobsButNotRunningOnes)
{
    auto action = addAutomation(kCamera);
    configure();
    for (int i = 0; i < 5; ++i)
        runner->handle(motionEvent(kCamera, Phase::occurred));
    ASSERT_TRUE(waitUntil([&] { return execute.calls.size() == 4; }));
    action.revision += 1;
    action.name = QStringLiteral("Snap again");
    ASSERT_TRUE(catalog->upsertAction(action));
    runner->configurationChanged();
    EXPECT_EQ(runner->pendingCount(), 4);
    ASSERT_EQ(historyWith(Status::cancelled), 1);
    EXPECT_EQ(catalog->history().first().message, QStringLiteral("The action, camera, or execution context changed."));
    for (size_t i = 0; i < 4; ++i)
        execute.succeed(i);
    ASSERT_TRUE(waitUntil([&] { return historyWith(Status::succeeded) == 4; }));
    EXPECT_EQ(runner->pendingCount(), 0);

    // A changed password withdraws a running job at the next configuration change; a new name does not.
    runner->handle(motionEvent(kCamera, Phase::occurred));
    ASSERT_TRUE(waitUntil([&] { return execute.calls.size() == 5; }));
    CameraRecord renamed = cameras.first();
    renamed.name = QStringLiteral("Front porch");
    configure({renamed});
    EXPECT_EQ(runner->runningCount(), 1);
    renamed.password = QStringLiteral("changed");
    configure({renamed});
    EXPECT_EQ(runner->runningCount(), 0);
    EXPECT_EQ(historyWith(Status::cancelled), 2);
    settle();
    EXPECT_EQ(historyWith(Status::cancelled), 2);
}

TEST_F(CameraActionRunnerTest, CancelAllLeavesNoLateRecords)
{
    addAutomation(kCamera);
    configure();
    for (int i = 0; i < 6; ++i)
        runner->handle(motionEvent(kCamera, Phase::occurred));
    ASSERT_TRUE(waitUntil([&] { return execute.calls.size() == 4; }));
    runner->cancelAll();
    EXPECT_EQ(runner->pendingCount(), 0);
    EXPECT_EQ(runner->stateCount(), 0);
    ASSERT_EQ(historyWith(Status::cancelled), 6);
    for (const auto& execution : catalog->history())
        EXPECT_EQ(execution.message, QStringLiteral("The action, camera, or execution context changed."));
    const auto snapshot = catalog->history();
    // The runs end later (cancelled by their stop, or succeeding anyway): nothing more is written.
    execute.succeed(0);
    settle();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(catalog->history(), snapshot);
    for (const auto& call : execute.calls)
        EXPECT_TRUE(call->result.has_value());

    // A new Space cancels everything the same way.
    runner->handle(motionEvent(kCamera, Phase::occurred));
    ASSERT_TRUE(waitUntil([&] { return execute.calls.size() == 5; }));
    runner->configure(kOtherCatalogSpace.rawValue, kDevice, {kDevice}, cameras);
    EXPECT_EQ(historyWith(Status::cancelled), 7);
}

TEST_F(CameraActionRunnerTest, FailuresAndCancellationsOfRunsAreWordedApart)
{
    addAutomation(kCamera);
    configure();
    runner->handle(motionEvent(kCamera, Phase::occurred));
    runner->handle(motionEvent(kCamera, Phase::occurred));
    ASSERT_TRUE(waitUntil([&] { return execute.calls.size() == 2; }));
    execute.calls[0]->complete(std::unexpected(CameraActionFailure(CameraAutomationError(QStringLiteral("The camera refused.")))));
    execute.calls[1]->complete(std::unexpected(CameraActionFailure::cancelled()));
    ASSERT_TRUE(waitUntil([&] { return runner->pendingCount() == 0; }));
    QStringList messages;
    for (const auto& execution : catalog->history())
        messages.prepend(rawValue(execution.status) + QLatin1Char(':') + execution.message);
    EXPECT_EQ(messages.mid(messages.size() - 2),
              (QStringList{u"failed:The camera refused."_qs, u"cancelled:Action cancelled."_qs}));
    // A succeeded run keeps the result's files.
    runner->handle(motionEvent(kCamera, Phase::occurred));
    ASSERT_TRUE(waitUntil([&] { return execute.calls.size() == 3; }));
    execute.succeed(2, {QStringLiteral("file:///tmp/a.jpg")});
    ASSERT_TRUE(waitUntil([&] { return historyWith(Status::succeeded) == 1; }));
    EXPECT_EQ(catalog->history().first().outputURLs, QStringList{QStringLiteral("file:///tmp/a.jpg")});
}

TEST(CameraActionRunnerKeys, DeliveryAndStateKeys)
{
    CameraEvent event = motionEvent(kCamera, Phase::updated);
    event.occurredAt = nimbra::Date::fromSecondsSince1970(1700000000.0);
    const QStringList timed{u"onvif"_qs, u"connection"_qs, u"motion"_qs, u"VS1"_qs, u"IsMotion"_qs, u"1700000000.0"_qs,
                            u"updated"_qs, QString(), event.payload.jsonString(), event.native.jsonString(), event.keys.jsonString()};
    EXPECT_EQ(CameraActionRunner::deliveryKey(event), EventIdentity::make(timed));
    event.occurredAt = nimbra::Date::fromSecondsSince1970(1700000000.25);
    QStringList fraction = timed;
    fraction[5] = u"1700000000.25"_qs;
    EXPECT_EQ(CameraActionRunner::deliveryKey(event), EventIdentity::make(fraction));
    event.occurredAt.reset();
    EXPECT_EQ(CameraActionRunner::deliveryKey(event), std::nullopt);
    event.occurrenceID = u"occ"_qs;
    EXPECT_EQ(CameraActionRunner::deliveryKey(event),
              EventIdentity::make({u"onvif"_qs, u"connection"_qs, u"motion"_qs, u"VS1"_qs, u"occ"_qs, u"updated"_qs,
                                   event.payload.jsonString(), event.native.jsonString()}));
    event.phase = Phase::started;
    EXPECT_EQ(CameraActionRunner::deliveryKey(event),
              EventIdentity::make({u"onvif"_qs, u"connection"_qs, u"motion"_qs, u"VS1"_qs, u"occ"_qs, u"started"_qs, QString(), QString()}));
    // The state key names the camera first.
    EXPECT_EQ(CameraActionRunner::stateKey(event),
              EventIdentity::make({nimbra::uuidText(kCamera), u"onvif"_qs, u"connection"_qs, u"motion"_qs, u"VS1"_qs, u"IsMotion"_qs}));
    CameraEvent other = event;
    other.cameraID = kSecondChannel;
    EXPECT_NE(CameraActionRunner::stateKey(event), CameraActionRunner::stateKey(other));
}
