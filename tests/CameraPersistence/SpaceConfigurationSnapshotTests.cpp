#include "CameraPersistence/ManagedSpaceWriteLock.h"
#include "CameraPersistence/SpaceConfigurationBackup.h"
#include "CameraPersistence/SpaceConfigurationOrigin.h"
#include "CameraPersistence/SpaceConfigurationSnapshot.h"

#include "StoreTestSupport.h"

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

const QString kCameraA = QStringLiteral("6F1B1F8E-0000-4000-8000-00000000000A");
const QString kCameraB = QStringLiteral("6F1B1F8E-0000-4000-8000-00000000000B");
const QString kGroup = QStringLiteral("6F1B1F8E-0000-4000-8000-0000000000C1");

QByteArray records(const QStringList& ids)
{
    QByteArray out("[");
    for (const QString& id : ids)
        out += (out.size() > 1 ? "," : "") + QByteArray(R"({"id":")") + id.toLatin1() + R"(","name":"n","kind":"rtsp","endpoint":"rtsp://192.168.1.10/live"})";
    return out + "]";
}

SpaceConfigurationSnapshot snapshotOfEntries(QList<SpaceConfigurationSnapshot::Entry> entries)
{
    SpaceConfigurationSnapshot snapshot;
    snapshot.spaceName = QStringLiteral("Home");
    snapshot.entries = std::move(entries);
    return snapshot;
}

class SpaceConfigurationSnapshotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = std::make_shared<OfflineDefaultsStore>(test::freshDatabase());
        space = SpaceStore{store, SpaceID(QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301"))};
        other = SpaceStore{store, SpaceID(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3302"))};
    }
    void TearDown() override { ManagedSpaceWriteLock::engage(std::nullopt); }

    std::shared_ptr<OfflineDefaultsStore> store;
    SpaceStore space;
    SpaceStore other;
};

TEST_F(SpaceConfigurationSnapshotTest, ScopedKeysStayApartAndRespectTheWriteLock)
{
    const OfflineDefaultsKey<std::int64_t> key(QStringLiteral("camera.count.v1"), 7);
    EXPECT_EQ(space.shared(key).name, QStringLiteral("Orlentis.space.3f2504e0-4f89-41d3-9a0c-0305e82c3301.camera.count.v1"));
    EXPECT_EQ(space.key(key, SpaceTier::local).baseName(), QStringLiteral("local.3f2504e0-4f89-41d3-9a0c-0305e82c3301.camera.count.v1"));
    EXPECT_EQ(space.valueSynchronously(key, SpaceTier::shared), 7);
    ASSERT_TRUE(space.setSynchronously(std::int64_t(1), key, SpaceTier::shared));
    ASSERT_TRUE(space.setSynchronously(std::int64_t(2), key, SpaceTier::local));
    ASSERT_TRUE(other.setSynchronously(std::int64_t(3), key, SpaceTier::shared));
    EXPECT_EQ(space.valueSynchronously(key, SpaceTier::shared), 1);
    EXPECT_EQ(space.valueSynchronously(key, SpaceTier::local), 2);
    EXPECT_EQ(other.valueSynchronously(key, SpaceTier::shared), 3);

    ManagedSpaceWriteLock::engage(space.spaceID);
    EXPECT_EQ(space.setSynchronously(std::int64_t(9), key, SpaceTier::shared).error().kind, StoreError::Kind::managedSpaceReadOnly);
    EXPECT_EQ(space.remove(key, SpaceTier::shared).error().kind, StoreError::Kind::managedSpaceReadOnly);
    EXPECT_TRUE(space.setSynchronously(std::int64_t(8), key, SpaceTier::local));
    EXPECT_TRUE(other.setSynchronously(std::int64_t(8), key, SpaceTier::shared));
    EXPECT_EQ(space.valueSynchronously(key, SpaceTier::shared), 1);
    const auto refused = snapshotOfEntries({}).apply(space, QStringLiteral("Home"), QStringLiteral("peer"));
    EXPECT_EQ(refused.error().kind, StoreError::Kind::managedSpaceReadOnly);
    EXPECT_EQ(space.valueSynchronously(key, SpaceTier::shared), 1);

    ManagedSpaceWriteLock::engage(std::nullopt);
    EXPECT_TRUE(space.remove(key, SpaceTier::shared));
    EXPECT_EQ(space.valueSynchronously(key, SpaceTier::shared), 7);
}

TEST_F(SpaceConfigurationSnapshotTest, CaptureTakesOnlyTheSharedTierInKeyOrder)
{
    ASSERT_TRUE(store->setRawData("2", SpaceStore::sharedPrefix(space.spaceID) + "z.v1"));
    ASSERT_TRUE(store->setRawData(records({kCameraA}), SpaceStore::sharedPrefix(space.spaceID) + "camera.records.v1"));
    ASSERT_TRUE(store->setRawData("3", SpaceStore::localPrefix(space.spaceID) + "local.v1"));
    ASSERT_TRUE(store->setRawData("4", SpaceStore::sharedPrefix(other.spaceID) + "other.v1"));
    const auto snapshot = SpaceConfigurationSnapshot::capture(space, QStringLiteral("Home"));
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->entries, (QList<SpaceConfigurationSnapshot::Entry>{{"camera.records.v1", records({kCameraA})}, {"z.v1", "2"}}));
    EXPECT_EQ(snapshot->formatVersion, 1);
    EXPECT_EQ(snapshot->schemaVersion, 2);
    EXPECT_TRUE(SpaceConfigurationSnapshot::capture(SpaceStore{store, SpaceID(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c33ff"))},
                                                    QStringLiteral("Empty"))->entries.isEmpty());

    // The encoded form round-trips, bytes as Base64.
    const auto decoded = SpaceConfigurationSnapshot::fromJson(snapshot->toJson());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, *snapshot);
    QJsonObject missing = snapshot->toJson();
    missing.remove(QStringLiteral("capturedAt"));
    EXPECT_FALSE(SpaceConfigurationSnapshot::fromJson(missing));
}

TEST_F(SpaceConfigurationSnapshotTest, ValidationLimitsAndOrder)
{
    using Error = SpaceConfigurationSnapshotError;
    auto manyEntries = [](qsizetype count) {
        QList<SpaceConfigurationSnapshot::Entry> entries;
        for (qsizetype i = 0; i < count; ++i)
            entries.append({QStringLiteral("k%1.v1").arg(i), "1"});
        return snapshotOfEntries(entries);
    };
    auto ofBytes = [](qint64 total) {
        return snapshotOfEntries({{"a.v1", QByteArray(total / 2, 'x')}, {"b.v1", QByteArray(total - total / 2, 'x')}});
    };
    auto versions = [](std::int64_t format, std::int64_t schema) {
        auto snapshot = snapshotOfEntries({});
        snapshot.formatVersion = format;
        snapshot.schemaVersion = schema;
        return snapshot;
    };
    struct Case { const char* name; SpaceConfigurationSnapshot snapshot; std::optional<Error> error; };
    const Case cases[] = {
        {"empty", snapshotOfEntries({}), std::nullopt},
        {"64 entries", manyEntries(64), std::nullopt},
        {"65 entries", manyEntries(65), Error::tooLarge()},
        {"16 MiB", ofBytes(16'777'216), std::nullopt},
        {"16 MiB + 1", ofBytes(16'777'217), Error::tooLarge()},
        {"format 0", versions(0, 2), std::nullopt},
        {"format 2", versions(2, 3), Error::unsupportedFormat(2)},
        {"schema 3", versions(1, 3), Error::newerSchema(3)},
        {"empty key after unreadable", snapshotOfEntries({{"camera.records.v1", "{"}, {"", "1"}}), Error::emptyKey()},
        {"key with slash", snapshotOfEntries({{"../camera.records.v1", "[]"}}), Error::emptyKey()},
        {"key starting with dot", snapshotOfEntries({{".hidden", "1"}}), Error::emptyKey()},
        {"key of 129", snapshotOfEntries({{QString(129, QLatin1Char('k')), "1"}}), Error::emptyKey()},
        {"key of 128", snapshotOfEntries({{QString(128, QLatin1Char('k')), "not json"}}), std::nullopt},
        {"unknown key not decoded", snapshotOfEntries({{"playback.autoStart.target.v1", "{"}}), std::nullopt},
        {"folder state", snapshotOfEntries({{"library.folders.v1", R"({"folders":[],"cameras":[],"groups":[]})"}}), std::nullopt},
        {"folder state without groups", snapshotOfEntries({{"library.folders.v1", R"({"folders":[],"cameras":[]})"}}),
         Error::unreadable("library.folders.v1", {})},
    };
    for (const Case& c : cases) {
        const auto result = c.snapshot.validate();
        if (!c.error) {
            EXPECT_TRUE(result) << c.name;
            continue;
        }
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().kind, c.error->kind) << c.name;
        EXPECT_EQ(result.error().version, c.error->version) << c.name;
        EXPECT_EQ(result.error().key, c.error->key) << c.name;
    }
    EXPECT_EQ(Error::newerSchema(3).errorDescription(),
              QStringLiteral("The other device runs a newer version of Orlentis. Update this device, then try again."));
}

TEST_F(SpaceConfigurationSnapshotTest, OneBadCameraFailsValidationButNotTheSummary)
{
    const QByteArray cameras = "[" + records({kCameraA}).mid(1).chopped(1) + R"(,{"id":"not-a-uuid"},)" + records({kCameraB}).mid(1);
    const auto snapshot = snapshotOfEntries({{"camera.records.v1", cameras}, {"menuBar.enabled.v1", "true"}});
    const auto result = snapshot.validate();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, SpaceConfigurationSnapshotError::Kind::unreadable);
    EXPECT_EQ(result.error().errorDescription(),
              QStringLiteral("Part of the configuration (camera.records.v1) could not be read. The other device may run a newer version of Orlentis."));
    test::LogCapture log(QStringLiteral("LANSync"));
    const auto readable = snapshot.readable(true);
    EXPECT_EQ(readable.entries, (QList<SpaceConfigurationSnapshot::Entry>{{"menuBar.enabled.v1", "true"}}));
    EXPECT_EQ(log.containing(QStringLiteral("Leaving unreadable configuration out of the snapshot key=camera.records.v1: ")).size(), 1);
    const auto summary = snapshot.summary();
    EXPECT_EQ(summary.cameras, 2);
    EXPECT_EQ(summary.cameraIDs, (QSet<QUuid>{QUuid::fromString(kCameraA), QUuid::fromString(kCameraB)}));
    EXPECT_EQ(summary.otherKeys, QStringList{QStringLiteral("menuBar.enabled.v1")});
}

TEST_F(SpaceConfigurationSnapshotTest, SummaryText)
{
    struct Case { SpaceConfigurationSummary summary; const char* text; };
    SpaceConfigurationSummary ones;
    ones.cameras = ones.groups = ones.folders = 1;
    SpaceConfigurationSummary mixed;
    mixed.cameras = 2;
    mixed.groups = 1;
    mixed.uniFiProtectSystems = 1;
    mixed.rules = 3;
    SpaceConfigurationSummary actionsOnly;
    actionsOnly.actions = 4;
    actionsOnly.rhombusOrganizations = 2;
    const Case cases[] = {
        {SpaceConfigurationSummary(), "0 cameras, 0 groups, 0 folders"},
        {ones, "1 camera, 1 group, 1 folder"},
        {mixed, "2 cameras, 1 group, 0 folders, 1 UniFi Protect system, 3 automations"},
        {actionsOnly, "0 cameras, 0 groups, 0 folders, 2 Rhombus organizations"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.summary.description(), QString::fromLatin1(c.text));

    const auto automation = snapshotOfEntries({{"automation.config.v1",
                                         R"({"actions":[{"id":")" + kCameraA.toLatin1() + R"("}],"rules":[]})"}});
    EXPECT_EQ(automation.summary().actions, 1);
    EXPECT_EQ(automation.summary().description(), QStringLiteral("0 cameras, 0 groups, 0 folders"));
}

TEST_F(SpaceConfigurationSnapshotTest, ApplyReplacesTheSharedTierAndKeepsTheBackup)
{
    const QString prefix = SpaceStore::sharedPrefix(space.spaceID);
    ASSERT_TRUE(store->setRawData(records({kCameraA, kCameraB}), prefix + "camera.records.v1"));
    ASSERT_TRUE(store->setRawData(records({kGroup}), prefix + "camera.groups.v1"));
    ASSERT_TRUE(store->setRawData("x", prefix + "gone.v1"));
    ASSERT_TRUE(store->setRawData("l", SpaceStore::localPrefix(space.spaceID) + "local.v1"));
    ASSERT_TRUE(store->setRawData("o", SpaceStore::sharedPrefix(other.spaceID) + "camera.records.v1"));

    const auto incoming = snapshotOfEntries({{"camera.records.v1", records({kCameraB})},
                                      {"playback.autoStart.target.v1", "{\"camera\":1}"},
                                      {"../escape", "1"}});
    test::LogCapture log(QStringLiteral("LANSync"));
    const auto replacement = incoming.apply(space, QStringLiteral("Office"), QStringLiteral("Laptop"));
    ASSERT_TRUE(replacement);
    EXPECT_EQ(replacement->removedCameraIDs, QSet<QUuid>{QUuid::fromString(kCameraA)});
    EXPECT_EQ(replacement->removedGroupIDs, QSet<QUuid>{QUuid::fromString(kGroup)});
    EXPECT_EQ(replacement->previous.spaceName, QStringLiteral("Office"));
    EXPECT_EQ(replacement->previous.entries.size(), 3);

    EXPECT_EQ(store->keys(prefix), (QStringList{prefix + "camera.records.v1", prefix + "playback.autoStart.target.v1"}));
    EXPECT_EQ(store->rawData(SpaceStore::localPrefix(space.spaceID) + "local.v1"), QByteArray("l"));
    EXPECT_EQ(store->rawData(SpaceStore::sharedPrefix(other.spaceID) + "camera.records.v1"), QByteArray("o"));
    EXPECT_TRUE(store->keys("Orlentis.escape").isEmpty());
    EXPECT_EQ(log.containing(QStringLiteral("Replaced configuration space=3f2504e0-4f89-41d3-9a0c-0305e82c3301 keysRemoved=3 "
                                            "keysWritten=2 bytes=")).size(), 1);

    const auto backup = SpaceConfigurationBackup::load(*store);
    ASSERT_TRUE(backup);
    EXPECT_EQ(backup->spaceID, space.spaceID);
    EXPECT_EQ(backup->replacedBy, QStringLiteral("Laptop"));
    EXPECT_EQ(backup->snapshot, replacement->previous);

    // A second replacement, in another Space, replaces the one backup of the device.
    ASSERT_TRUE(snapshotOfEntries({}).apply(other, QStringLiteral("Other"), QStringLiteral("Phone")));
    EXPECT_EQ(SpaceConfigurationBackup::load(*store)->spaceID, other.spaceID);
    EXPECT_TRUE(store->keys(SpaceStore::sharedPrefix(other.spaceID)).isEmpty());
}

TEST_F(SpaceConfigurationSnapshotTest, BackupAndOriginRecords)
{
    EXPECT_FALSE(SpaceConfigurationBackup::load(*store));
    ASSERT_TRUE(SpaceConfigurationBackup::remove(*store));
    EXPECT_TRUE(store->keys(QStringLiteral("Orlentis.")).isEmpty());

    const SpaceConfigurationOrigin origin{space.spaceID, QStringLiteral("Laptop"), nimbra::Date::fromSecondsSinceReferenceDate(7.25),
                                          QStringLiteral("1.0caf5ad26728e6ed")};
    ASSERT_TRUE(origin.save(*store));
    EXPECT_EQ(SpaceConfigurationOrigin::load(*store), origin);

    // A backup whose snapshot lacks a required member loads as nothing and is quarantined.
    ASSERT_TRUE(store->setRawData(R"({"replacedAt":1,"replacedBy":"x","snapshot":{"formatVersion":1},"spaceID":")"
                                  + space.spaceID.rawValue.toLatin1() + "\"}",
                                  SpaceConfigurationBackup::key().name));
    EXPECT_FALSE(SpaceConfigurationBackup::load(*store));
    EXPECT_EQ(store->quarantineKeys(SpaceConfigurationBackup::key()).size(), 1);
}

} // namespace
