#include "CameraPersistence/SpaceRegistry.h"

#include "StoreTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace orlentis;

namespace {

class SpaceRegistryTest : public ::testing::Test {
protected:
    std::unique_ptr<SpaceRegistry> open(std::optional<QString> deviceID = QStringLiteral("  device-A\n"))
    {
        return std::make_unique<SpaceRegistry>(store, deviceID, std::nullopt);
    }

    std::shared_ptr<DefaultsDatabase> db = test::freshDatabase();
    std::shared_ptr<OfflineDefaultsStore> store = std::make_shared<OfflineDefaultsStore>(db);
    test::LogCapture log{QStringLiteral("Spaces")};
};

TEST_F(SpaceRegistryTest, CreateAndRename)
{
    auto registry = open();
    const SpaceID home = registry->activeSpaceID();
    const SpaceEntry blank = registry->create(QStringLiteral(" \n ")).value();
    const SpaceEntry office = registry->create(QStringLiteral("  Office ")).value();
    const SpaceEntry office2 = registry->create(QStringLiteral("Office")).value();
    EXPECT_EQ(blank.displayName, QStringLiteral("Home"));
    EXPECT_EQ(office.displayName, QStringLiteral("Office"));
    EXPECT_NE(office.id, office2.id);
    EXPECT_EQ(office.id.rawValue, office.id.rawValue.toLower());
    EXPECT_TRUE(office.id.isWellFormed());
    EXPECT_EQ(office.schemaVersion, 2);
    EXPECT_EQ(office.creatorDeviceID, SpaceDeviceID(QStringLiteral("device-A")));
    EXPECT_EQ(registry->activeSpaceID(), home);
    EXPECT_EQ(registry->spaces().size(), 4);

    using Kind = SpaceRegistryError::Kind;
    EXPECT_EQ(registry->rename(SpaceID(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301")), QStringLiteral(" ")).error().kind, Kind::unknownSpace);
    EXPECT_EQ(registry->rename(office.id, QStringLiteral(" \t")).error().kind, Kind::emptyName);
    EXPECT_EQ(registry->space(office.id)->displayName, QStringLiteral("Office"));
    ASSERT_TRUE(registry->rename(office.id, QStringLiteral(" Shop ")));
    // Everything survives a restart.
    auto reopened = open();
    EXPECT_EQ(reopened->space(office.id)->displayName, QStringLiteral("Shop"));
    EXPECT_EQ(reopened->spaces().size(), 4);
    EXPECT_EQ(reopened->activeSpaceID(), home);
    reopened.reset();
    EXPECT_FALSE(open(std::nullopt)->create(QStringLiteral("x")).value().creatorDeviceID);
}

TEST_F(SpaceRegistryTest, ChangesTheStoreCannotKeepAreUndoneAndReported)
{
    auto registry = open();
    const SpaceID home = registry->activeSpaceID();
    const SpaceEntry other = registry->create(QStringLiteral("Other")).value();
    const QString otherKey = SpaceStore::sharedPrefix(other.id) + QStringLiteral("camera.records.v1");
    ASSERT_TRUE(store->setRawData("[]", otherKey));
    const QList<SpaceEntry> before = registry->spaces();
    int published = 0;
    QObject::connect(registry.get(), &SpaceRegistry::spacesChanged, [&] { ++published; });
    QObject::connect(registry.get(), &SpaceRegistry::activeSpaceIDChanged, [&] { ++published; });

    // Another connection holds the write lock for longer than the store waits.
    db->setBusyTimeout(std::chrono::milliseconds(50));
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(db->path().toUtf8().constData(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto created = registry->create(QStringLiteral("Lost"));
    const std::expected<void, SpaceRegistryError> results[] = {registry->rename(other.id, QStringLiteral("Shop")),
                                                               registry->activate(other.id), registry->deleteSpace(other.id)};
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);

    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().kind, SpaceRegistryError::Kind::store);
    EXPECT_EQ(created.error().storeError->orlentisError().errorCase(), OrlentisError::Case::persistenceWriteFailed);
    for (const auto& result : results) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, SpaceRegistryError::Kind::store);
    }
    EXPECT_EQ(registry->spaces(), before);
    EXPECT_EQ(registry->activeSpaceID(), home);
    EXPECT_EQ(published, 0);
    EXPECT_EQ(store->rawData(otherKey), QByteArray("[]"));
    auto reopened = open();
    EXPECT_EQ(reopened->spaces(), before);
    EXPECT_EQ(reopened->activeSpaceID(), home);
}

TEST_F(SpaceRegistryTest, ActivateAndDeleteRefusals)
{
    auto registry = open();
    const SpaceID home = registry->activeSpaceID();
    const SpaceID unknown(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301"));
    using Kind = SpaceRegistryError::Kind;
    EXPECT_EQ(registry->activate(unknown).error().kind, Kind::unknownSpace);
    EXPECT_EQ(registry->deleteSpace(unknown).error().kind, Kind::unknownSpace);
    EXPECT_EQ(registry->deleteSpace(home).error().kind, Kind::activeSpace);
    EXPECT_EQ(registry->deleteSpace(home).error().errorDescription(), QStringLiteral("Switch to another Space before deleting this one."));

    const auto before = log.lines().size();
    ASSERT_TRUE(registry->activate(home));
    EXPECT_EQ(log.lines().size(), before);

    const SpaceEntry other = registry->create(QStringLiteral("Other")).value();
    ASSERT_TRUE(registry->activate(other.id));
    EXPECT_EQ(store->valueSynchronously(SpaceEntry::activeKey()), other.id);
    EXPECT_EQ(log.containing(QStringLiteral("Activated space id=") + other.id.rawValue).size(), 1);
    EXPECT_EQ(registry->activeStore().spaceID, other.id);
}

TEST_F(SpaceRegistryTest, DeleteRemovesExactlyTheSpacesTwoPrefixes)
{
    auto registry = open();
    const SpaceEntry doomed = registry->create(QStringLiteral("Doomed")).value();
    const QString id = doomed.id.rawValue;
    const QString home = registry->activeSpaceID().rawValue;
    const QStringList removed{"Orlentis.space." + id + ".camera.records.v1", "Orlentis.space." + id + ".library.folders.v1",
                              "Orlentis.local." + id + ".camera.videoSizes.v1"};
    const QStringList kept{"Orlentis.space." + home + ".camera.records.v1", "Orlentis.local." + home + ".x.v1",
                           "Orlentis.quarantine.space." + id + ".camera.records.v1.5", "Orlentis.space." + id,
                           "Orlentis.spacex." + id + ".a", "Orlentis.archive.v1.camera.records.v1"};
    for (const QString& key : removed + kept)
        ASSERT_TRUE(store->setRawData("[]", key));

    ASSERT_TRUE(registry->deleteSpace(doomed.id));
    for (const QString& key : removed)
        EXPECT_FALSE(store->rawData(key)) << key.toStdString();
    for (const QString& key : kept)
        EXPECT_TRUE(store->rawData(key)) << key.toStdString();
    EXPECT_FALSE(registry->space(doomed.id));
    EXPECT_EQ(log.containing(QStringLiteral("Deleted space id=") + id + QStringLiteral(" keysRemoved=3")).size(), 1);

    const SpaceEntry empty = registry->create(QStringLiteral("Empty")).value();
    ASSERT_TRUE(registry->deleteSpace(empty.id));
    EXPECT_EQ(log.containing(QStringLiteral("Deleted space id=") + empty.id.rawValue + QStringLiteral(" keysRemoved=0")).size(), 1);
    EXPECT_EQ(open()->spaces().size(), 1);
}

TEST_F(SpaceRegistryTest, OpeningSettlesTheActiveSpace)
{
    const SpaceID stored(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301"));
    ASSERT_TRUE(store->setSynchronously(std::optional<SpaceID>(stored), SpaceEntry::activeKey()));
    auto registry = open();
    EXPECT_EQ(registry->activeSpaceID(), stored);
    EXPECT_EQ(registry->spaces().size(), 1);
    EXPECT_EQ(registry->spaces().first().id, stored);

    // An active identifier that names no entry: the first entry becomes active.
    const SpaceID second = registry->create(QStringLiteral("Second")).value().id;
    ASSERT_TRUE(store->setSynchronously(std::optional<SpaceID>(SpaceID(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c33ff"))),
                                        SpaceEntry::activeKey()));
    EXPECT_EQ(open()->activeSpaceID(), stored);
    EXPECT_EQ(store->valueSynchronously(SpaceEntry::activeKey()), stored);
    (void)second;
}

TEST(SpaceEntry, ReadsOlderAndForeignForms)
{
    struct Case { const char* json; std::optional<QString> id; QString name; };
    const Case cases[] = {
        {R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301"})", "3f2504e0-4f89-41d3-9a0c-0305e82c3301", "Home"},
        {R"({"id":"3f2504e0-4f89-41d3-9a0c-0305e82c3301","mode":"cloud","displayName":"Den","extra":1})",
         "3f2504e0-4f89-41d3-9a0c-0305e82c3301", "Den"},
        {R"({"displayName":"No id"})", std::nullopt, {}},
        {R"({"id":"abc"})", std::nullopt, {}},
        {R"({"id":"3f2504e0-4f89-41d3-9a0c-0305e82c3301","mode":1})", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const auto entry = SpaceEntry::fromJson(*nimbra::json::parseObject(QByteArray(c.json)));
        EXPECT_EQ(entry ? std::optional<QString>(entry->id.rawValue) : std::nullopt, c.id) << c.json;
        if (entry) {
            EXPECT_EQ(entry->displayName, c.name);
            EXPECT_EQ(entry->schemaVersion, 2);
            EXPECT_FALSE(entry->creatorDeviceID);
        }
    }
    SpaceEntry entry;
    entry.id = SpaceID(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301"));
    EXPECT_FALSE(entry.toJson().contains(QStringLiteral("creatorDeviceID")));
}

} // namespace
