#include "CameraPersistence/StoreMigrator.h"

#include "CameraPersistence/CameraActionAdmissionStore.h"
#include "CameraPersistence/CameraAutomationConfiguration.h"

#include "StoreTestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace orlentis;

namespace {

const QString kSpaceText = QStringLiteral("8d7e3e9a-0c67-4c39-9d3c-6f6c1b5e2a10");

// Writes a fixture into the store: each member's value as the store would have written it, or,
// for a text that starts with "raw:", the rest of the text as it is.
void loadFixture(OfflineDefaultsStore& store, const QString& name)
{
    QFile file(QStringLiteral(ORLENTIS_TEST_DATA_DIR "/schema1/") + name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject fixture = QJsonDocument::fromJson(file.readAll()).object();
    ASSERT_FALSE(fixture.isEmpty());
    for (auto it = fixture.begin(); it != fixture.end(); ++it) {
        const QString text = it.value().toString();
        const QByteArray bytes = text.startsWith(QStringLiteral("raw:")) ? text.mid(4).toUtf8() : *nimbra::json::write(it.value());
        ASSERT_TRUE(store.setRawData(bytes, it.key()));
    }
}

QMap<QString, QByteArray> dump(OfflineDefaultsStore& store)
{
    QMap<QString, QByteArray> all;
    for (const QString& key : store.keys(QString()))
        all.insert(key, *store.rawData(key));
    return all;
}

QJsonObject objectAt(OfflineDefaultsStore& store, const QString& key)
{
    return QJsonDocument::fromJson(store.rawData(key).value_or(QByteArray())).object();
}

class StoreMigratorTest : public ::testing::Test {
protected:
    StoreMigrator::Registry run() { return StoreMigrator(store, SpaceDeviceID(QStringLiteral(" Mac-1 ")), QStringLiteral("acct-42")).run(); }
    QString shared(const QString& name) const { return QStringLiteral("Orlentis.space.%1.%2").arg(kSpaceText, name); }
    QString local(const QString& name) const { return QStringLiteral("Orlentis.local.%1.%2").arg(kSpaceText, name); }
    void useSpace()
    {
        ASSERT_TRUE(store->setRawData(R"([{"id":")" + kSpaceText.toLatin1() + R"(","displayName":"Home"}])", "Orlentis.spaces.v1"));
        ASSERT_TRUE(store->setRawData("\"" + kSpaceText.toLatin1() + "\"", "Orlentis.spaces.active.v1"));
    }

    std::shared_ptr<DefaultsDatabase> db = test::freshDatabase();
    std::shared_ptr<OfflineDefaultsStore> store = std::make_shared<OfflineDefaultsStore>(db);
    test::LogCapture log{QStringLiteral("StoreMigration")};
};

TEST_F(StoreMigratorTest, EmptyStoreGetsAHomeSpaceAndSchemaTwo)
{
    const auto registry = run();
    ASSERT_EQ(registry.spaces.size(), 1);
    const SpaceEntry& home = registry.spaces.first();
    EXPECT_EQ(home.displayName, QStringLiteral("Home"));
    EXPECT_TRUE(home.id.isWellFormed());
    EXPECT_EQ(home.creatorDeviceID, SpaceDeviceID(QStringLiteral("Mac-1")));
    EXPECT_EQ(registry.activeSpaceID, home.id);
    EXPECT_EQ(store->valueSynchronously(SpaceEntry::activeKey()), home.id);
    EXPECT_EQ(store->valueSynchronously(StoreMigrator::schemaKey()), 2);
    EXPECT_EQ(log.containing(QStringLiteral("Created the Home space id=") + home.id.rawValue).size(), 1);
    EXPECT_EQ(log.containing(QStringLiteral("Schema 1 keys migrated=0 kept=0")).size(), 1);
}

// The list of Spaces and the active one lost with a damaged page: the Spaces whose settings are still
// stored are made again under their own identifiers, so their cameras and groups show.
TEST_F(StoreMigratorTest, SpacesWhoseListWasLostAreMadeAgainFromTheirSettings)
{
    const QString other = QStringLiteral("0b9f3c1e-6a2d-4c1b-9e7f-2d4a6b8c0e1f");
    ASSERT_TRUE(store->setRawData("[]", QStringLiteral("Orlentis.space.") + kSpaceText + QStringLiteral(".camera.records.v1")));
    ASSERT_TRUE(store->setRawData("[]", QStringLiteral("Orlentis.space.") + kSpaceText + QStringLiteral(".camera.groups.v1")));
    ASSERT_TRUE(store->setRawData("[]", QStringLiteral("Orlentis.space.") + other + QStringLiteral(".library.folders.v1")));
    ASSERT_TRUE(store->setRawData("[]", QStringLiteral("Orlentis.space.not-a-space.camera.records.v1")));
    const auto registry = run();
    ASSERT_EQ(registry.spaces.size(), 2);
    QSet<QString> ids;
    for (const SpaceEntry& entry : registry.spaces)
        ids.insert(entry.id.rawValue);
    EXPECT_EQ(ids, (QSet<QString>{kSpaceText, other}));
    EXPECT_EQ(registry.spaces.first().displayName, QStringLiteral("Home"));
    EXPECT_EQ(store->valueSynchronously(SpaceEntry::activeKey()), registry.activeSpaceID);
}

TEST_F(StoreMigratorTest, SchemaOneMovesIntoTheActiveSpace)
{
    useSpace();
    loadFixture(*store, QStringLiteral("full.json"));
    const auto before = dump(*store);
    const auto registry = run();
    EXPECT_EQ(registry.activeSpaceID.rawValue, kSpaceText);

    for (const char* name : {"camera.records.v1", "camera.groups.v1", "unifi.protect.systems.v1", "library.folders.v1"}) {
        const QString old = QStringLiteral("Orlentis.") + QLatin1String(name);
        EXPECT_EQ(store->rawData(shared(QLatin1String(name))), before.value(old)) << name;
        EXPECT_EQ(store->rawData(QStringLiteral("Orlentis.archive.v1.") + QLatin1String(name)), before.value(old)) << name;
        EXPECT_FALSE(store->rawData(old)) << name;
    }
    EXPECT_EQ(store->rawData(local("menuBar.cameras.v1")), before.value("Orlentis.menuBar.cameras.v1"));
    EXPECT_EQ(store->rawData(local("camera.videoSizes.v1")),
              QByteArray(R"(["11111111-1111-4111-8111-111111111111",{"height":720,"width":1280}])"));
    EXPECT_EQ(log.containing(QStringLiteral("Moved 1 observed video size(s) into the local tier")).size(), 1);

    // Automation: the two blobs merged into the Space, the other version left alone.
    const QJsonObject config = objectAt(*store, shared("automation.config.v1"));
    const QJsonArray actions = config.value("actions").toArray();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0].toObject().value("id").toString(), QStringLiteral("68888888-8888-4888-8888-888888888888"));
    EXPECT_EQ(actions[1].toObject().value("revision").toInt(), 5);
    // Equal update times: the rule of the blob first in key order ("acct-42" before "v1") stays.
    EXPECT_EQ(config.value("rules").toArray()[0].toObject().value("name").toString(), QStringLiteral("second"));
    EXPECT_EQ(config.value("monitoredCameraIDs").toArray().size(), 2);
    const QJsonObject observations = objectAt(*store, local("automation.observations.v1"));
    const QJsonObject learned = observations.value("learnedTypes").toArray()[0].toObject();
    EXPECT_EQ(learned.value("count").toInt(), 9);
    EXPECT_EQ(learned.value("createdAt").toDouble(), 50);
    EXPECT_EQ(learned.value("updatedAt").toDouble(), 300);
    EXPECT_EQ(learned.value("lastSeen").toDouble(), 100);
    const QJsonObject descriptor = learned.value("descriptor").toObject();
    EXPECT_TRUE(descriptor.value("isAdvertised").toBool());
    EXPECT_TRUE(descriptor.value("isProperty").toBool());
    EXPECT_EQ(descriptor.value("fieldTypes").toObject(), (QJsonObject{{"a", "int"}, {"b", "bool"}}));
    const QJsonArray samples = learned.value("samples").toArray();
    ASSERT_EQ(samples.size(), 2);
    EXPECT_EQ(samples[0].toObject().value("receivedAt").toDouble(), 4);
    EXPECT_EQ(samples[1].toObject().value("receivedAt").toDouble(), 3);
    EXPECT_FALSE(store->rawData("Orlentis.automation.config.v1"));
    EXPECT_FALSE(store->rawData("Orlentis.automation.config.acct-42.v1"));
    EXPECT_EQ(store->rawData("Orlentis.automation.config.v2"), before.value("Orlentis.automation.config.v2"));
    EXPECT_EQ(store->rawData("Orlentis.menuBar.enabled.v1"), QByteArray("true"));
    EXPECT_EQ(log.containing(QStringLiteral("Schema 1 keys migrated=7 kept=0")).size(), 1);
    EXPECT_EQ(store->valueSynchronously(StoreMigrator::schemaKey()), 2);

    // A second start changes nothing.
    const auto after = dump(*store);
    run();
    EXPECT_EQ(dump(*store), after);
}

TEST_F(StoreMigratorTest, InterruptedRunResumesFromArchivesAndKeepsExistingCopies)
{
    loadFixture(*store, QStringLiteral("interrupted.json"));
    run();
    EXPECT_EQ(store->rawData(shared("camera.records.v1")),
              QByteArray(R"([{"endpoint":"rtsp:\/\/192.168.1.10\/live","id":"99999999-9999-4999-8999-999999999999","kind":"rtsp","name":"Already there"}])"));
    EXPECT_FALSE(store->rawData("Orlentis.camera.records.v1"));
    EXPECT_EQ(store->rawData("Orlentis.archive.v1.camera.records.v1"),
              QByteArray(R"([{"endpoint":"rtsp:\/\/192.168.1.10\/live","id":"11111111-1111-4111-8111-111111111111","kind":"rtsp","name":"Door","videoHeight":1080,"videoWidth":1920}])"));
    // The archived automation blob is merged again; the existing (empty) size map is not touched.
    EXPECT_EQ(objectAt(*store, shared("automation.config.v1")).value("rules").toArray().size(), 1);
    EXPECT_EQ(store->rawData(local("camera.videoSizes.v1")), QByteArray("[]"));
    EXPECT_EQ(log.containing(QStringLiteral("Schema 1 keys migrated=1 kept=0")).size(), 1);
}

TEST_F(StoreMigratorTest, OldKeyStaysWhenItsArchiveCopyCannotBeWritten)
{
    useSpace();
    const QByteArray camera = R"({"endpoint":"rtsp:\/\/192.168.1.10\/live","id":"11111111-1111-4111-8111-111111111111","kind":"rtsp",)";
    const QByteArray old = "[" + camera + R"("name":"Old"}])";
    ASSERT_TRUE(store->setRawData(old, "Orlentis.camera.records.v1"));
    ASSERT_TRUE(store->setRawData("[" + camera + R"("name":"Space copy"}])", shared("camera.records.v1")));
    // The Space copy already existed, so the archive would be the old list's only copy.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db->path().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                           "CREATE TRIGGER refuseArchive BEFORE INSERT ON defaults "
                           "WHEN substr(NEW.key, 1, 20) = 'Orlentis.archive.v1.' BEGIN SELECT RAISE(ABORT, 'full'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    run();
    EXPECT_FALSE(store->rawData("Orlentis.archive.v1.camera.records.v1"));
    EXPECT_EQ(store->rawData("Orlentis.camera.records.v1"), old);
}

TEST_F(StoreMigratorTest, UndecodableCopiesKeepTheirOldKeys)
{
    loadFixture(*store, QStringLiteral("undecodable.json"));
    const auto before = dump(*store);
    const auto registry = run();
    // Only the unreadable Space entries are lost.
    ASSERT_EQ(registry.spaces.size(), 1);
    EXPECT_EQ(registry.spaces.first().displayName, QStringLiteral("Kept"));
    EXPECT_EQ(store->quarantineKeys(SpaceEntry::listKey()).size(), 1);

    const QString space = registry.activeSpaceID.rawValue;
    for (const char* old : {"Orlentis.camera.records.v1", "Orlentis.camera.groups.v1", "Orlentis.library.folders.v1",
                            "Orlentis.menuBar.cameras.v1", "Orlentis.automation.config.bad.v1"}) {
        EXPECT_EQ(store->rawData(QLatin1String(old)), before.value(QLatin1String(old))) << old;
        EXPECT_EQ(store->rawData(QStringLiteral("Orlentis.archive.v1.") + QLatin1String(old).mid(9)), before.value(QLatin1String(old))) << old;
    }
    EXPECT_EQ(store->rawData("Orlentis.space." + space + ".camera.groups.v1"), before.value("Orlentis.camera.groups.v1"));
    EXPECT_FALSE(store->rawData("Orlentis.automation.config.v1"));
    EXPECT_EQ(objectAt(*store, "Orlentis.local." + space + ".automation.observations.v1").value("history").toArray().size(), 1);
    // A record with an identifier but without its connection is not a camera record, yet its size moves.
    EXPECT_EQ(log.containing(QStringLiteral("Verification failed for Array<CameraRecord>: ")).size(), 1);
    EXPECT_EQ(store->rawData("Orlentis.local." + space + ".camera.videoSizes.v1"),
              QByteArray(R"(["11111111-1111-4111-8111-111111111111",{"height":480,"width":640}])"));
    EXPECT_EQ(log.containing(QStringLiteral("Verification failed for Array<CameraGroupRecord>: ")).size(), 1);
    EXPECT_EQ(log.containing(QStringLiteral("Verification failed for Array<UUID>: ")).size(), 1);
    EXPECT_EQ(log.containing(QStringLiteral("Automation blob key=Orlentis.automation.config.bad.v1 did not decode and stays where it is: ")).size(), 1);
    EXPECT_EQ(log.containing(QStringLiteral("Keeping legacy key=Orlentis.camera.groups.v1: its migrated copy did not decode; "
                                            "archived at Orlentis.archive.v1.camera.groups.v1")).size(), 1);
    EXPECT_EQ(log.containing(QStringLiteral("Schema 1 keys migrated=6 kept=5")).size(), 1);
}

TEST_F(StoreMigratorTest, MergedHistoryKeepsTheNewestTwoHundred)
{
    useSpace();
    QJsonArray history;
    for (int i = 0; i < 250; ++i) {
        const QString id = QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
        history.append(QJsonObject{{"id", id}, {"createdAt", double((i * 7) % 250)}});
    }
    ASSERT_TRUE(store->setRawData(*nimbra::json::write(QJsonObject{{"history", history}}), "Orlentis.automation.config.v1"));
    run();
    const QJsonArray merged = objectAt(*store, local("automation.observations.v1")).value("history").toArray();
    ASSERT_EQ(merged.size(), 200);
    EXPECT_EQ(merged.first().toObject().value("createdAt").toDouble(), 249);
    EXPECT_EQ(merged.last().toObject().value("createdAt").toDouble(), 50);
}

TEST_F(StoreMigratorTest, NewerSchemasAreLeftAlone)
{
    for (const std::int64_t schema : {2, 5}) {
        ASSERT_TRUE(store->setSynchronously(schema, StoreMigrator::schemaKey()));
        ASSERT_TRUE(store->setRawData("[]", "Orlentis.camera.records.v1"));
        run();
        EXPECT_EQ(store->rawData("Orlentis.camera.records.v1"), QByteArray("[]"));
        EXPECT_EQ(store->valueSynchronously(StoreMigrator::schemaKey()), schema);
        EXPECT_TRUE(log.containing(QStringLiteral("Migrating store schema")).isEmpty());
    }
}

TEST_F(StoreMigratorTest, LegacyVideoSizes)
{
    EXPECT_TRUE(StoreMigrator::legacyVideoSizes("{").isEmpty());
    EXPECT_TRUE(StoreMigrator::legacyVideoSizes(R"({"id":1})").isEmpty());
    const auto sizes = StoreMigrator::legacyVideoSizes(
        R"([{"id":"11111111-1111-4111-8111-111111111111","videoWidth":1920,"videoHeight":1080},{"id":7},)"
        R"({"id":"22222222-2222-4222-8222-222222222222","videoWidth":-1,"videoHeight":5}])");
    EXPECT_EQ(sizes.size(), 1);
    EXPECT_EQ(sizes.value(QUuid::fromString(u"11111111-1111-4111-8111-111111111111")), (CameraVideoSize{1920, 1080}));
}

} // namespace

TEST_F(StoreMigratorTest, AdmissionEntriesOfTheOldScopesMoveToTheSpaceOnce)
{
    useSpace();
    const QUuid assignment = QUuid::fromString(u"00000000-0000-0000-0000-000000000001");
    const QUuid rule = QUuid::createUuid(), action = QUuid::createUuid();
    CameraAutomationConfiguration configuration;
    configuration.assignments = {CameraActionAssignment(assignment, rule, action)};
    ASSERT_TRUE(store->setSynchronously(configuration, OfflineDefaultsKey<CameraAutomationConfiguration>(
                                                           QStringLiteral("space.") + kSpaceText + QStringLiteral(".automation.config.v1"))));
    // The entries this device kept under the account and under "local" before Spaces.
    {
        CameraActionAdmissionStore admissions(store);
        const auto now = nimbra::Date::fromSecondsSince1970(test::kTestEpoch1970);
        const nimbra::MonotonicClock::TimePoint instant{};
        ASSERT_TRUE(admissions.admit(QStringLiteral("local"), assignment, QStringLiteral("Mac-1"), QStringLiteral("a"), 0, now, instant));
        ASSERT_TRUE(admissions.admit(QStringLiteral("acct-42"), assignment, QStringLiteral("Mac-1"), QStringLiteral("b"), 0,
                                     now.addingSeconds(1), instant));
    }

    // Without this device's identifier the step waits.
    StoreMigrator(store, std::nullopt, QStringLiteral("acct-42")).run();
    EXPECT_EQ(store->valueSynchronously(StoreMigrator::schemaKey()), 2);
    EXPECT_FALSE(store->valueSynchronously(StoreMigrator::admissionsRekeyedKey()));

    run();
    EXPECT_TRUE(store->valueSynchronously(StoreMigrator::admissionsRekeyedKey()));
    EXPECT_EQ(log.containing(QStringLiteral("Carried 1 admission entry over to the Space scope")).size(), 1);
    const auto entries = CameraActionAdmissionStore(store).entries();
    const auto carried = entries.find(CameraActionAdmissionStore::entryKey(kSpaceText, assignment, QStringLiteral("Mac-1")));
    ASSERT_NE(carried, entries.end());
    EXPECT_TRUE(carried->second.deliveries.contains(QStringLiteral("b"))) << "the later entry, the account's";

    // Recorded: a later start does not carry again.
    run();
    EXPECT_EQ(log.containing(QStringLiteral("Carried")).size(), 1);
}

TEST_F(StoreMigratorTest, StoreMigratedBeforeTheStepWasRecordedStillGetsIt)
{
    useSpace();
    ASSERT_TRUE(store->setSynchronously(std::int64_t(2), StoreMigrator::schemaKey()));
    QList<SpaceID> calls;
    StoreMigrator migrator(store, SpaceDeviceID(QStringLiteral("Mac-1")), QStringLiteral("acct-42"));
    migrator.setAdmissionRekeying([&](const SpaceID& target) {
        calls.append(target);
        return qsizetype(0);
    });
    migrator.run();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first().rawValue, kSpaceText);
    EXPECT_TRUE(log.containing(QStringLiteral("Carried")).isEmpty());
}

TEST_F(StoreMigratorTest, AFailedWriteLogsTheErrorsDescription)
{
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db->path().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                           "CREATE TRIGGER refuseSchema BEFORE INSERT ON defaults "
                           "WHEN NEW.key = 'Orlentis.store.schema.v1' BEGIN SELECT RAISE(ABORT, 'full'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    run();
    const auto lines = log.containing(QStringLiteral("Failed to record store schema 2: "));
    ASSERT_EQ(lines.size(), 1);
    // The sentence, not only the error's type.
    EXPECT_TRUE(lines.first().contains(QStringLiteral("Failed to write Orlentis.store.schema.v1: The settings could not be saved because the settings file could not be used.")))
        << lines.first().toStdString();
}
