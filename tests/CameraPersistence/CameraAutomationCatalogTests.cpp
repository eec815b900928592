#include "CameraPersistence/CameraAutomationCatalog.h"

#include "CameraPersistence/CameraActionAdmissionStore.h"

#include "CatalogTestSupport.h"

#include <QProcess>

#include <limits>

using namespace orlentis;
using test::at;
using test::kCatalogSpace;
using test::kOtherCatalogSpace;

namespace {

const QUuid kCamera = QUuid::fromString(u"0A1B2C3D-4E5F-4A6B-8C7D-8E9F0A1B2C3D");
const QUuid kOtherCamera = QUuid::fromString(u"1A1B2C3D-4E5F-4A6B-8C7D-8E9F0A1B2C3D");

// Timers the test fires by hand.
struct ManualSchedule {
    struct Timer {
        std::chrono::nanoseconds delay;
        std::function<void()> work;
        bool cancelled = false;
    };
    std::shared_ptr<QList<std::shared_ptr<Timer>>> timers = std::make_shared<QList<std::shared_ptr<Timer>>>();

    CameraAutomationCatalog::Schedule schedule() const
    {
        return [timers = timers](std::chrono::nanoseconds delay, std::function<void()> work) {
            auto timer = std::make_shared<Timer>(Timer{delay, std::move(work)});
            timers->append(timer);
            return std::function<void()>([timer] { timer->cancelled = true; });
        };
    }
    qsizetype live() const
    {
        return std::count_if(timers->cbegin(), timers->cend(), [](const auto& t) { return !t->cancelled && t->work; });
    }
    void fireAll()
    {
        for (const auto& timer : QList(*timers))
            if (!timer->cancelled && timer->work)
                std::exchange(timer->work, nullptr)();
    }
};

CameraActionDefinition action(const QUuid& id, double createdAt, const QString& name = QStringLiteral("Action"))
{
    return CameraActionDefinition(id, name, CameraActionKind::snapshot, at(createdAt));
}

CameraEventRule rule(const QUuid& id, double createdAt)
{
    return CameraEventRule(id, kCamera, QStringLiteral("motion"), QStringLiteral("Motion"), at(createdAt));
}

CameraActionAssignment assignment(const QUuid& id, const QUuid& ruleID, const QUuid& actionID, double createdAt)
{
    return CameraActionAssignment(id, ruleID, actionID, at(createdAt));
}

EventTypeDescriptor descriptor(const QString& id)
{
    EventTypeDescriptor made;
    made.id = id;
    made.title = id;
    return made;
}

CameraEvent event(const QString& typeID, const QUuid& camera = kCamera)
{
    CameraEvent made;
    made.id = QUuid::createUuid();
    made.cameraID = camera;
    made.typeID = typeID;
    made.typeName = QStringLiteral("Motion");
    made.receivedAt = at(500);
    made.routingValid = true;
    return made;
}

class CameraAutomationCatalogTest : public test::CatalogFixture {
protected:
    QString configKey(const SpaceID& space = kCatalogSpace) const { return sharedKey("automation.config.v1", space); }
    QString observationsKey(const SpaceID& space = kCatalogSpace) const
    {
        return QStringLiteral("Orlentis.local.") + space.rawValue + QStringLiteral(".automation.observations.v1");
    }
    QJsonObject storedObservations(const SpaceID& space = kCatalogSpace) const { return storedDocument(observationsKey(space)).object(); }
    qsizetype storedLearned(const SpaceID& space = kCatalogSpace) const
    {
        return storedObservations(space).value(u"learnedTypes").toArray().size();
    }
    std::unique_ptr<CameraAutomationCatalog> makeCatalog(const SpaceID& space = kCatalogSpace)
    {
        return std::make_unique<CameraAutomationCatalog>(spaceStore(space), CameraAutomationCatalog::Environment{clock, timers.schedule()});
    }
    // Background writes land on the catalog's queue; a flush waits behind them.
    void settle() { ASSERT_TRUE(test::waitUntil([&] { return !catalog->hasPendingObservationSave(); })); QCoreApplication::processEvents(); }

    ManualSchedule timers;
    test::LogCapture log{QStringLiteral("Automation")};
    std::unique_ptr<CameraAutomationCatalog> catalog = makeCatalog();
};

TEST_F(CameraAutomationCatalogTest, DecodesStoredConfigurations)
{
    const QByteArray a = R"({"id":"AAAAAAAA-0000-4000-8000-000000000001","kind":"url","createdAt":5})";
    const struct {
        QByteArray stored;
        qsizetype actions;
        qsizetype monitored;
        bool quarantined;
    } cases[] = {
        {"{}", 0, 0, false},
        {R"({"actions":[)" + a + R"(],"deviceWideCameraIDs":null,"monitoredCameraIDs":["0a1b2c3d-4e5f-4a6b-8c7d-8e9f0a1b2c3d","0A1B2C3D-4E5F-4A6B-8C7D-8E9F0A1B2C3D"]})", 1, 1, false},
        {R"({"actions":1,"monitoredCameraIDs":["0A1B2C3D-4E5F-4A6B-8C7D-8E9F0A1B2C3D"]})", 0, 0, true},
        {R"({"actions":[)" + a + R"(,{"kind":"url"}]})", 0, 0, true},
        {R"({"monitoredCameraIDs":["camera"]})", 0, 0, true},
    };
    for (const auto& c : cases) {
        storeRaw(configKey(), c.stored);
        catalog->load();
        EXPECT_EQ(catalog->actions().size(), c.actions) << c.stored.constData();
        EXPECT_EQ(catalog->monitoredCameraIDs().size(), c.monitored) << c.stored.constData();
        EXPECT_EQ(store->quarantineKeys(CameraAutomationCatalog::configurationKey().namespaced(
                                            QStringLiteral("space.") + kCatalogSpace.rawValue))
                      .isEmpty(),
                  !c.quarantined)
            << c.stored.constData();
        EXPECT_FALSE(catalog->lastError());
        for (const QString& key : store->keys(OfflineDefaultsStore::quarantinePrefix))
            ASSERT_TRUE(store->removeRaw(key));
    }
    // The stored bytes stay until a save replaces them.
    EXPECT_EQ(db->dataValue(configKey()), cases[4].stored);
}

// Earlier versions could store one action twice in one automation: it is read once, on every
// device and with the settings the stored links ran it with.
TEST_F(CameraAutomationCatalogTest, ReadsAnActionStoredTwiceInOneAutomationOnce)
{
    const QUuid ruleID = QUuid::createUuid(), otherRuleID = QUuid::createUuid(), actionID = QUuid::createUuid();
    struct Link {
        QUuid ruleID;
        bool enabled = true;
        QStringList deviceIDs;
        std::optional<std::int64_t> timeout;
    };
    const auto link = [](QUuid rule, bool enabled = true, QStringList devices = {}, std::optional<std::int64_t> timeout = {}) {
        return Link{rule, enabled, std::move(devices), timeout};
    };
    const QString a = QStringLiteral("device-A"), b = QStringLiteral("device-B");
    const struct {
        const char* name;
        QList<Link> stored;
        QList<Link> read;
    } cases[] = {
        {"the same link twice", {link(ruleID), link(ruleID)}, {link(ruleID)}},
        {"three times", {link(ruleID, true, {a}), link(ruleID, true, {a}), link(ruleID, true, {a})}, {link(ruleID, true, {a})}},
        {"devices of both", {link(ruleID, true, {a}), link(ruleID, true, {b, a})}, {link(ruleID, true, {a, b})}},
        {"one for every device", {link(ruleID, true, {a}), link(ruleID, true, {})}, {link(ruleID, true, {})}},
        {"the first switched off", {link(ruleID, false, {a}, 5), link(ruleID, true, {b}, 9)}, {link(ruleID, true, {b}, 9)}},
        {"the second switched off", {link(ruleID, true, {a}, 5), link(ruleID, false, {}, 9)}, {link(ruleID, true, {a}, 5)}},
        {"both switched off", {link(ruleID, false), link(ruleID, false, {a})}, {link(ruleID, false)}},
        {"two automations", {link(ruleID), link(otherRuleID)}, {link(ruleID), link(otherRuleID)}},
    };
    for (const auto& c : cases) {
        CameraAutomationConfiguration stored;
        stored.actions = {action(actionID, 1)};
        stored.rules = {rule(ruleID, 2), rule(otherRuleID, 3)};
        QList<QUuid> ids;
        for (const Link& entry : c.stored) {
            CameraActionAssignment made = assignment(QUuid::createUuid(), entry.ruleID, actionID, 10 + ids.size());
            made.enabled = entry.enabled;
            made.deviceIDs = entry.deviceIDs;
            made.repeatTimeoutOverride = entry.timeout;
            ids.append(made.id);
            stored.assignments.append(made);
        }
        storeRaw(configKey(), QJsonDocument(stored.toJson()).toJson(QJsonDocument::Compact));
        catalog->load();
        const auto read = catalog->assignments();
        ASSERT_EQ(read.size(), c.read.size()) << c.name;
        for (qsizetype i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].ruleID, c.read[i].ruleID) << c.name;
            EXPECT_EQ(read[i].enabled, c.read[i].enabled) << c.name;
            EXPECT_EQ(read[i].deviceIDs, c.read[i].deviceIDs) << c.name;
            EXPECT_EQ(read[i].repeatTimeoutOverride, c.read[i].timeout) << c.name;
        }
        EXPECT_EQ(read.first().id, ids.first()) << c.name << ": the first link keeps its identity";
        EXPECT_FALSE(catalog->lastError()) << c.name;
        EXPECT_TRUE(store->keys(OfflineDefaultsStore::quarantinePrefix).isEmpty()) << c.name;
    }
}

TEST_F(CameraAutomationCatalogTest, PublishesOldestFirstKeepingTheStoredOrderOfEqualTimes)
{
    const QUuid a1 = QUuid::createUuid(), a2 = QUuid::createUuid(), a3 = QUuid::createUuid();
    CameraAutomationConfiguration configuration;
    configuration.actions = {action(a1, 20), action(a2, 10), action(a3, 10)};
    storeRaw(configKey(), *nimbra::json::write(configuration.toJson()));
    catalog->load();
    ASSERT_EQ(catalog->actions().size(), 3);
    EXPECT_EQ(catalog->actions()[0].id, a2);
    EXPECT_EQ(catalog->actions()[1].id, a3);
    EXPECT_EQ(catalog->actions()[2].id, a1);
}

TEST_F(CameraAutomationCatalogTest, UpsertActionRaisesTheRevisionInPlaceWithoutOverflow)
{
    const QUuid a1 = QUuid::createUuid(), a2 = QUuid::createUuid();
    CameraActionDefinition first = action(a1, 10);
    first.revision = 4;
    ASSERT_TRUE(catalog->upsertAction(first));
    ASSERT_TRUE(catalog->upsertAction(action(a2, 10)));
    clock->set(at(2000));
    CameraActionDefinition changed = action(a1, 10, QStringLiteral("Renamed"));
    changed.revision = 1;
    ASSERT_TRUE(catalog->upsertAction(changed));
    ASSERT_EQ(catalog->actions().size(), 2);
    EXPECT_EQ(catalog->actions()[0].id, a1) << "a replaced action keeps its place";
    EXPECT_EQ(catalog->actions()[0].revision, 5);
    EXPECT_EQ(catalog->actions()[0].updatedAt, at(2000));
    EXPECT_EQ(catalog->actions()[0].createdAt, at(10));

    // A new action is stored with the revision it carries, here the largest; one more starts at 1.
    CameraActionDefinition top = action(QUuid::createUuid(), 30);
    top.revision = std::numeric_limits<std::int64_t>::max();
    ASSERT_TRUE(catalog->upsertAction(top));
    EXPECT_EQ(catalog->actions().last().revision, std::numeric_limits<std::int64_t>::max());
    ASSERT_TRUE(catalog->upsertAction(top));
    EXPECT_EQ(catalog->actions().last().revision, 1);
    makeCatalog().swap(catalog);
    EXPECT_EQ(catalog->actions().last().revision, 1);
}

// Rules created at the same moment: editing one (its switch, its editor) keeps it where it was, so
// its card does not move under the pointer.
TEST_F(CameraAutomationCatalogTest, AnEditedRuleKeepsItsPlaceAmongEqualTimes)
{
    const QUuid r1 = QUuid::createUuid(), r2 = QUuid::createUuid(), r3 = QUuid::createUuid();
    for (const QUuid& id : {r1, r2, r3})
        ASSERT_TRUE(catalog->upsertRule(rule(id, 5)));
    const auto order = [this] {
        QList<QUuid> ids;
        for (const CameraEventRule& stored : catalog->rules())
            ids.append(stored.id);
        return ids;
    };
    CameraEventRule paused = catalog->rules().first();
    paused.enabled = !paused.enabled;
    ASSERT_TRUE(catalog->upsertRule(paused));
    EXPECT_EQ(order(), (QList<QUuid>{r1, r2, r3}));
    ASSERT_TRUE(catalog->saveRule(catalog->rules()[1], {}));
    EXPECT_EQ(order(), (QList<QUuid>{r1, r2, r3}));
    EXPECT_EQ(catalog->rules().first().enabled, paused.enabled);
}

TEST_F(CameraAutomationCatalogTest, DeletesCascadeAndSaveRuleKeepsOnlyItsOwnAssignments)
{
    const QUuid a1 = QUuid::createUuid(), a2 = QUuid::createUuid(), r1 = QUuid::createUuid(), r2 = QUuid::createUuid();
    ASSERT_TRUE(catalog->upsertAction(action(a1, 1)));
    ASSERT_TRUE(catalog->upsertAction(action(a2, 2)));
    ASSERT_TRUE(catalog->upsertRule(rule(r2, 3)));
    const QUuid s1 = QUuid::createUuid(), s2 = QUuid::createUuid(), foreign = QUuid::createUuid();
    ASSERT_TRUE(catalog->saveRule(rule(r1, 4), {assignment(s1, r1, a1, 5), assignment(foreign, r2, a1, 5), assignment(s2, r1, a2, 6)}));
    ASSERT_TRUE(catalog->upsertAssignment(assignment(QUuid::createUuid(), r2, a2, 7)));
    EXPECT_EQ(catalog->assignments().size(), 3);

    ASSERT_TRUE(catalog->saveRule(catalog->rules().last(), {assignment(s2, r1, a2, 6)}));
    EXPECT_EQ(catalog->assignments().size(), 2);
    ASSERT_TRUE(catalog->deleteAction(action(a2, 0)));
    EXPECT_EQ(catalog->actions().size(), 1);
    EXPECT_TRUE(catalog->assignments().isEmpty());
    EXPECT_EQ(catalog->rules().size(), 2) << "rules stay without assignments";
    ASSERT_TRUE(catalog->deleteRule(rule(r1, 0)));
    EXPECT_EQ(catalog->rules().size(), 1);
    EXPECT_EQ(catalog->actions().size(), 1);
}

TEST_F(CameraAutomationCatalogTest, EditsReturnTheirOutcome)
{
    ASSERT_TRUE(catalog->setMonitoring(kCamera, true));
    const QByteArray stored = *db->dataValue(configKey());

    // Refused while the managed deployment holds the Space: the stored configuration is shown again.
    ManagedSpaceWriteLock::engage(kCatalogSpace);
    const auto refused = catalog->setMonitoring(kOtherCamera, true);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), StoreError::managedSpaceReadOnly());
    EXPECT_EQ(catalog->monitoredCameraIDs(), QSet<QUuid>{kCamera});
    EXPECT_EQ(db->dataValue(configKey()), stored);
    EXPECT_FALSE(catalog->lastError());
    EXPECT_TRUE(log.containing(QStringLiteral("Failed")).isEmpty());
    ManagedSpaceWriteLock::engage(std::nullopt);

    // A value the store cannot write fails, is published as the last error and changes nothing.
    CameraActionDefinition broken = action(QUuid::createUuid(), 1);
    broken.speechVolume = std::numeric_limits<double>::quiet_NaN();
    const auto failed = catalog->upsertAction(broken);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, StoreError::Kind::encodingFailed);
    EXPECT_TRUE(catalog->actions().isEmpty());
    ASSERT_TRUE(catalog->lastError());
    EXPECT_EQ(log.containing(QStringLiteral("Failed to save automation configuration: ")).size(), 1);
    EXPECT_EQ(db->dataValue(configKey()), stored);

    ASSERT_TRUE(catalog->setDeviceWideEvents(kCamera, true));
    EXPECT_FALSE(catalog->lastError());
}

TEST_F(CameraAutomationCatalogTest, ObservationRequestsWriteOnceTwoSecondsAfterTheFirst)
{
    for (int i = 0; i < 100; ++i)
        catalog->learn(kCamera, descriptor(QStringLiteral("type-%1").arg(i)));
    ASSERT_EQ(timers.timers->size(), 1);
    EXPECT_EQ(timers.timers->first()->delay, std::chrono::seconds(2));
    EXPECT_FALSE(db->dataValue(observationsKey()));
    catalog->learn(kCamera, descriptor(QStringLiteral("late")));
    timers.fireAll();
    catalog->flush(); // waits behind the background write
    EXPECT_EQ(storedLearned(), 101);
    catalog->learn(kCamera, descriptor(QStringLiteral("next window")));
    EXPECT_EQ(timers.timers->size(), 2);
}

TEST_F(CameraAutomationCatalogTest, PendingLearnedTypeSurvivesARefusedEdit)
{
    catalog->learn(kCamera, descriptor(QStringLiteral("motion")));
    ASSERT_EQ(timers.live(), 1);
    ManagedSpaceWriteLock::engage(kCatalogSpace);
    ASSERT_FALSE(catalog->setMonitoring(kCamera, true));
    ASSERT_EQ(catalog->learnedTypes().size(), 1);
    EXPECT_EQ(storedLearned(), 1);
    EXPECT_EQ(timers.live(), 0) << "the pending save was written instead";
    timers.fireAll();
    makeCatalog().swap(catalog);
    EXPECT_EQ(catalog->learnedTypes().size(), 1);
}

TEST_F(CameraAutomationCatalogTest, EventLimitStaysWhileRefusalsAreUnwritten)
{
    for (int i = 0; i < 256; ++i)
        catalog->learn(kCamera, descriptor(QString::number(i)));
    EXPECT_FALSE(catalog->lastError());
    catalog->learn(kCamera, descriptor(QStringLiteral("refused")));
    ASSERT_TRUE(catalog->lastError());
    EXPECT_EQ(catalog->lastErrorMessage(), QStringLiteral("The learned event catalog is full. Additional events can run "
                                                          "existing rules, but new types cannot be saved."));
    catalog->learn(kOtherCamera, descriptor(QStringLiteral("other camera")));
    EXPECT_EQ(catalog->learnedTypes().size(), 257);

    // The write that follows the refusal keeps the limit; a later clean one clears it.
    timers.fireAll();
    ASSERT_TRUE(test::waitUntil([&] { return storedLearned() == 257; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(catalog->lastError());
    catalog->flush();
    EXPECT_FALSE(catalog->lastError());

    // A refused event is not counted and leaves no sample; a known type's event is.
    catalog->observe(event(QStringLiteral("refused")));
    EXPECT_TRUE(catalog->lastError());
    catalog->observe(event(QStringLiteral("0")));
    EXPECT_EQ(catalog->learnedTypes().first().count, 1);
    EXPECT_EQ(catalog->learnedTypes().first().samples.size(), 1u);
    // A successful configuration edit right after a refusal does not hide it either.
    EXPECT_TRUE(catalog->setMonitoring(kCamera, true));
    EXPECT_TRUE(catalog->lastError());
}

TEST_F(CameraAutomationCatalogTest, LearnMergesAndBoundsWhatADeviceDeclares)
{
    EventTypeDescriptor first = descriptor(QStringLiteral("motion"));
    first.fieldTypes = {{QStringLiteral("a"), QStringLiteral("string")}, {QStringLiteral("b"), QStringLiteral("bool")}};
    first.isProperty = true;
    first.isAdvertised = true;
    catalog->learn(kCamera, first);
    EventTypeDescriptor second = descriptor(QStringLiteral("motion"));
    second.title = QStringLiteral("New title");
    second.fieldTypes = {{QStringLiteral("a"), QStringLiteral("number")}};
    catalog->learn(kCamera, second);
    const EventTypeDescriptor& merged = catalog->learnedTypes().first().descriptor;
    EXPECT_EQ(merged.title, QStringLiteral("motion"));
    EXPECT_EQ(merged.fieldTypes, (std::map<QString, QString>{{"a", "number"}, {"b", "bool"}}));
    EXPECT_EQ(merged.isProperty, true);
    EXPECT_TRUE(merged.isAdvertised);

    // Field types stop at 512 paths, however many a device declares over time.
    for (int round = 0; round < 3; ++round) {
        EventTypeDescriptor many = descriptor(QStringLiteral("motion"));
        for (int i = 0; i < 300; ++i)
            many.fieldTypes.emplace(QStringLiteral("r%1.f%2").arg(round).arg(i), QStringLiteral("string"));
        catalog->learn(kCamera, many);
    }
    EXPECT_EQ(catalog->learnedTypes().first().descriptor.fieldTypes.size(), 512u);

    // Titles are cut to 1 KiB on a character boundary; an identifier beyond it is not kept.
    EventTypeDescriptor longTitle = descriptor(QStringLiteral("long"));
    longTitle.title = QString(600, QChar(0x00E9));
    catalog->learn(kCamera, longTitle);
    EXPECT_EQ(catalog->learnedTypes().last().descriptor.title.toUtf8().size(), 1024);
    catalog->learn(kCamera, descriptor(QString(1025, u'x')));
    EXPECT_EQ(catalog->learnedTypes().size(), 2);
}

TEST_F(CameraAutomationCatalogTest, SamplesAreBoundedAndTrimmed)
{
    CameraEvent large = event(QStringLiteral("motion"));
    large.rawPayload = QString(20000, u'x');
    catalog->observe(large);
    ASSERT_EQ(catalog->learnedTypes().first().samples.size(), 1u);
    EXPECT_TRUE(catalog->learnedTypes().first().samples[0].rawPayload.startsWith(QStringLiteral("The original payload exceeded")));
    EXPECT_EQ(*catalog->learnedTypes().first().samples[0].native[QStringLiteral("sampleNotice")],
              EventValue("Large native payload omitted from this saved sample."));

    CameraEvent hopeless = event(QStringLiteral("motion"));
    hopeless.payload = EventValue(QString(20000, u'p'));
    catalog->observe(hopeless);
    EXPECT_EQ(catalog->learnedTypes().first().samples.size(), 1u);
    EXPECT_EQ(catalog->learnedTypes().first().count, 2);

    // Exactly 16,384 bytes stay whole; one more byte is trimmed.
    CameraEvent exact = event(QStringLiteral("boundary"));
    const qsizetype base = nimbra::json::write(*exact.toJson())->size();
    exact.rawPayload = QString(CameraAutomationCatalog::kSampleByteLimit - base, u'x');
    ASSERT_EQ(nimbra::json::write(*exact.toJson())->size(), CameraAutomationCatalog::kSampleByteLimit);
    catalog->observe(exact);
    EXPECT_EQ(catalog->learnedTypes().last().samples.at(0).rawPayload, exact.rawPayload);
    exact.rawPayload.append(u'x');
    catalog->observe(exact);
    EXPECT_TRUE(catalog->learnedTypes().last().samples.at(0).rawPayload.startsWith(QStringLiteral("The original payload")));

    CameraEvent a = event(QStringLiteral("motion")), b = event(QStringLiteral("motion"));
    catalog->observe(a);
    catalog->observe(b);
    ASSERT_EQ(catalog->learnedTypes().first().samples.size(), 2u);
    EXPECT_EQ(catalog->learnedTypes().first().samples[0].id, b.id);
    EXPECT_EQ(catalog->learnedTypes().first().samples[1].id, a.id);
}

TEST_F(CameraAutomationCatalogTest, HistoryKeepsOneEntryPerExecutionNewestFirst)
{
    const CameraActionDefinition definition = action(QUuid::createUuid(), 1);
    QList<CameraActionExecution> made;
    for (int i = 0; i < 201; ++i) {
        made.append(CameraActionExecution(QUuid::createUuid(), definition, event(QStringLiteral("motion")),
                                          QStringLiteral("device"), CameraActionExecution::Status::queued, QString(), at(i)));
        catalog->recordExecution(made.last());
    }
    EXPECT_EQ(catalog->history().size(), 200);
    EXPECT_EQ(catalog->history().first().id, made.last().id);
    EXPECT_EQ(catalog->history().last().id, made[1].id);
    CameraActionExecution finished = made[100];
    finished.status = CameraActionExecution::Status::succeeded;
    catalog->recordExecution(finished);
    EXPECT_EQ(catalog->history().size(), 200);
    EXPECT_EQ(catalog->history().first(), finished);
    catalog->flush();
    EXPECT_EQ(storedObservations().value(u"history").toArray().size(), 200);

    catalog->learn(kCamera, descriptor(QStringLiteral("motion")));
    catalog->clearHistory();
    catalog->flush();
    EXPECT_TRUE(storedObservations().value(u"history").toArray().isEmpty());
    EXPECT_EQ(storedLearned(), 1);
}

TEST_F(CameraAutomationCatalogTest, RebindWritesPendingObservationsToTheOldSpace)
{
    catalog->learn(kCamera, descriptor(QStringLiteral("motion")));
    catalog->rebind(spaceStore(kCatalogSpace));
    EXPECT_EQ(timers.live(), 1) << "the same Space changes nothing";
    catalog->rebind(spaceStore(kOtherCatalogSpace));
    EXPECT_EQ(timers.live(), 0);
    EXPECT_EQ(storedLearned(kCatalogSpace), 1);
    EXPECT_TRUE(catalog->learnedTypes().isEmpty());
    EXPECT_EQ(catalog->scopeID(), kOtherCatalogSpace.rawValue);
    EXPECT_EQ(log.containing(QStringLiteral("Rebound to space=") + kOtherCatalogSpace.rawValue + QStringLiteral(" actions=0 rules=0")).size(), 1);
}

// A run changed after the fact (its capture moved) keeps its place; an answer that changes nothing
// writes nothing.
TEST_F(CameraAutomationCatalogTest, UpdatedRunsKeepTheirPlaceAndAreStored)
{
    const CameraActionDefinition definition = action(QUuid::createUuid(), 1);
    for (int i = 0; i < 3; ++i)
        catalog->recordExecution(CameraActionExecution(QUuid::createUuid(), definition, event(QStringLiteral("motion")),
                                                       QStringLiteral("device"), CameraActionExecution::Status::succeeded,
                                                       QStringLiteral("run %1").arg(i), at(i)));
    catalog->flush();
    const QList<CameraActionExecution> before = catalog->history();
    int published = 0;
    QObject::connect(catalog.get(), &CameraAutomationCatalog::historyChanged, [&] { ++published; });

    catalog->updateExecutions([](const CameraActionExecution& run) -> std::optional<CameraActionExecution> {
        if (run.message != QStringLiteral("run 1"))
            return run.message == QStringLiteral("run 0") ? std::optional(run) : std::nullopt;
        CameraActionExecution moved = run;
        moved.outputURLs = {QStringLiteral("file:///moved.jpg")};
        return moved;
    });
    EXPECT_EQ(published, 1);
    ASSERT_EQ(catalog->history().size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(catalog->history()[i].id, before[i].id);
    EXPECT_EQ(catalog->history()[1].outputURLs, QStringList{QStringLiteral("file:///moved.jpg")});
    catalog->flush();
    const auto reread = makeCatalog();
    ASSERT_EQ(reread->history().size(), 3);
    EXPECT_EQ(reread->history()[1].outputURLs, QStringList{QStringLiteral("file:///moved.jpg")});

    catalog->updateExecutions([](const CameraActionExecution& run) { return std::optional(run); });
    EXPECT_EQ(published, 1) << "nothing changed";
}

TEST_F(CameraAutomationCatalogTest, ForgetCameraLeavesRulesAndHistory)
{
    const QUuid r1 = QUuid::createUuid();
    ASSERT_TRUE(catalog->upsertRule(rule(r1, 1)));
    ASSERT_TRUE(catalog->setMonitoring(kCamera, true));
    ASSERT_TRUE(catalog->setDeviceWideEvents(kCamera, true));
    ASSERT_TRUE(catalog->setMonitoring(kOtherCamera, true));
    catalog->observe(event(QStringLiteral("motion")));
    catalog->learn(kCamera, descriptor(QStringLiteral("ring")));
    catalog->learn(kOtherCamera, descriptor(QStringLiteral("motion")));
    ASSERT_TRUE(catalog->forgetCamera(kCamera));
    EXPECT_EQ(catalog->monitoredCameraIDs(), QSet<QUuid>{kOtherCamera});
    EXPECT_TRUE(catalog->deviceWideCameraIDs().isEmpty());
    // The rule's type keeps its title for the rule's card, without the camera's samples.
    ASSERT_EQ(catalog->learnedTypes().size(), 2);
    const LearnedCameraEventType& kept = catalog->learnedTypes().first();
    EXPECT_EQ(kept.cameraID, kCamera);
    EXPECT_EQ(kept.descriptor.id, QStringLiteral("motion"));
    EXPECT_EQ(kept.descriptor.title, QStringLiteral("Motion"));
    EXPECT_TRUE(kept.samples.empty());
    EXPECT_EQ(catalog->learnedTypes().last().cameraID, kOtherCamera);
    EXPECT_EQ(storedLearned(), 2);
    EXPECT_EQ(catalog->rules().size(), 1);

    const QByteArray config = *db->dataValue(configKey());
    ASSERT_TRUE(catalog->forgetCamera(QUuid::createUuid()));
    EXPECT_EQ(db->dataValue(configKey()), config);

    // Once its rule is gone, forgetting the camera again leaves nothing of it.
    ASSERT_TRUE(catalog->deleteRule(catalog->rules().first()));
    ASSERT_TRUE(catalog->forgetCamera(kCamera));
    ASSERT_EQ(catalog->learnedTypes().size(), 1);
    EXPECT_EQ(catalog->learnedTypes().first().cameraID, kOtherCamera);
    EXPECT_EQ(storedLearned(), 1);
}

} // namespace

namespace {

// An independent reader checks the stored bytes: key names, sorted members, upper-case
// identifiers and the admission entry key.
TEST_F(CameraAutomationCatalogTest, StoredFormsReadBackInPython)
{
    const QUuid actionID = QUuid::fromString(u"aaaaaaaa-0000-4000-8000-000000000001");
    const QUuid ruleID = QUuid::fromString(u"bbbbbbbb-0000-4000-8000-000000000002");
    const QUuid assignmentID = QUuid::fromString(u"cccccccc-0000-4000-8000-000000000003");
    ASSERT_TRUE(catalog->upsertAction(action(actionID, 1)));
    CameraEventRule stored = rule(ruleID, 2);
    stored.conditions.emplace_back(QStringLiteral("event.payload.zone"), CameraEventComparison::equals, EventValue("gate"));
    ASSERT_TRUE(catalog->saveRule(stored, {assignment(assignmentID, ruleID, actionID, 3)}));
    ASSERT_TRUE(catalog->setMonitoring(kCamera, true));
    catalog->observe(event(QStringLiteral("motion")));
    catalog->recordExecution(CameraActionExecution(assignmentID, catalog->actions().first(), event(QStringLiteral("motion")),
                                                   QStringLiteral("device-A"), CameraActionExecution::Status::queued, QString()));
    catalog->flush();
    CameraActionAdmissionStore admissions(store);
    ASSERT_TRUE(admissions.admit(kCatalogSpace.rawValue, assignmentID, QStringLiteral("device-A"), QStringLiteral("d"), 0,
                                 at(1000), nimbra::MonotonicClock::TimePoint{}));

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(ORLENTIS_TEST_DATA_DIR "/../helper/check_automation_store.py"), db->path(),
                  kCatalogSpace.rawValue, kCatalogSpace.rawValue, assignmentID.toString(QUuid::WithoutBraces),
                  QStringLiteral("device-A")});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardOutput().constData() << python.readAllStandardError().constData();
}

} // namespace
