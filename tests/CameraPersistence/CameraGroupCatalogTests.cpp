#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/CameraSnapshotStore.h"

#include "CatalogTestSupport.h"

#include <QFileInfo>

using namespace orlentis;
using test::at;
using test::finished;
using test::kCatalogSpace;
using test::kOtherCatalogSpace;

namespace {

const QUuid kG1 = QUuid::fromString(u"AAAAAAAA-0000-4000-8000-000000000001");
const QUuid kG2 = QUuid::fromString(u"BBBBBBBB-0000-4000-8000-000000000002");
const QUuid kG3 = QUuid::fromString(u"CCCCCCCC-0000-4000-8000-000000000003");
const QUuid kCamera = QUuid::fromString(u"DDDDDDDD-0000-4000-8000-000000000004");
const QUuid kOtherCamera = QUuid::fromString(u"EEEEEEEE-0000-4000-8000-000000000005");

CameraGroupRecord group(const QUuid& id, const QString& name, QList<QUuid> cameras = {})
{
    QList<CameraGroupEntry> entries;
    for (const QUuid& camera : cameras)
        entries.append(CameraGroupEntry::make(QUuid::createUuid(), camera));
    return CameraGroupRecord::make(id, name, CameraGroupLayoutMode::automatic, 1, entries, at(10), at(10));
}

class CameraGroupCatalogTest : public test::CatalogFixture {
protected:
    QString key(const SpaceID& space = kCatalogSpace) const { return sharedKey("camera.groups.v1", space); }
    // (name, tile count, updatedAt) per stored group, in stored order.
    QList<std::tuple<QString, qsizetype, double>> stored() const
    {
        QList<std::tuple<QString, qsizetype, double>> groups;
        for (const auto& value : storedDocument(key()).array()) {
            const QJsonObject object = value.toObject();
            groups.append({object.value(u"name").toString(), object.value(u"entries").toArray().size(),
                           object.value(u"updatedAt").toDouble()});
        }
        return groups;
    }
    QStringList names() const
    {
        QStringList list;
        for (const CameraGroupRecord& record : catalog->groups())
            list.append(record.name);
        return list;
    }
    std::unique_ptr<CameraGroupCatalog> makeCatalog()
    {
        return std::make_unique<CameraGroupCatalog>(spaceStore(), &snapshots, clock);
    }

    CameraSnapshotStore snapshots{test::temporaryHome() + "/cache/Orlentis/GroupSnapshots"};
    test::LogCapture log{QStringLiteral("CameraGroupCatalog")};
    std::unique_ptr<CameraGroupCatalog> catalog = makeCatalog();
};

TEST_F(CameraGroupCatalogTest, UpsertAddsOrReplacesAndWritesInLibraryOrder)
{
    EXPECT_TRUE(catalog->groups().isEmpty());
    EXPECT_EQ(log.containing("Initialized with 0 cached camera group record(s) space=" + kCatalogSpace.rawValue).size(), 1);

    EXPECT_TRUE(finished(catalog->upsert(group(kG1, "Floor 10", {kCamera}))));
    EXPECT_TRUE(finished(catalog->upsert(group(kG2, "Floor 2", {kCamera, kCamera}))));
    // Equal names fall back to the identifiers' text.
    EXPECT_TRUE(finished(catalog->upsert(group(kG3, "Floor 2"))));
    EXPECT_EQ(names(), (QStringList{"Floor 2", "Floor 2", "Floor 10"}));
    EXPECT_EQ(catalog->groups()[0].id, kG2);
    using Stored = QList<std::tuple<QString, qsizetype, double>>;
    EXPECT_EQ(stored(), (Stored{{"Floor 2", 2, 1000}, {"Floor 2", 0, 1000}, {"Floor 10", 1, 1000}}));
    EXPECT_EQ(log.containing("Added camera group id=BBBBBBBB-0000-4000-8000-000000000002 cameras=2 layout=automatic scale=1").size(), 1);

    // The same group again: replaced in place with a fresh updatedAt, createdAt kept, written again.
    clock->set(at(2000));
    CameraGroupRecord renamed = catalog->group(kG1).value();
    renamed.name = "Attic";
    EXPECT_TRUE(finished(catalog->upsert(renamed)));
    EXPECT_EQ(catalog->group(kG1)->updatedAt, at(2000));
    EXPECT_EQ(catalog->group(kG1)->createdAt, at(10));
    EXPECT_EQ(stored().first(), (std::tuple<QString, qsizetype, double>{"Attic", 1, 2000}));
    EXPECT_EQ(log.containing("Updated camera group id=AAAAAAAA-0000-4000-8000-000000000001 cameras=1").size(), 1);
    EXPECT_EQ(catalog->group(kCamera), std::nullopt);

    EXPECT_EQ(makeCatalog()->groups(), catalog->groups());

    // Writes in flight together land in call order: the newest list is the one stored.
    const auto renaming = catalog->upsert(group(kG3, "Cellar"));
    const auto removing = catalog->remove(group(kG2, "Floor 2"));
    EXPECT_TRUE(finished(renaming));
    EXPECT_TRUE(finished(removing));
    EXPECT_EQ(names(), (QStringList{"Attic", "Cellar"}));
    EXPECT_EQ(makeCatalog()->groups(), catalog->groups());
}

TEST_F(CameraGroupCatalogTest, RemoveTakesGroupAndSnapshotAwayEvenWhenUnknown)
{
    finished(catalog->upsert(group(kG1, "Hall")));
    snapshots.save(CameraSnapshot("jpeg", at(1)), kG1);
    ASSERT_TRUE(snapshots.snapshot(kG1));
    EXPECT_TRUE(finished(catalog->remove(group(kG1, "Hall"))));
    EXPECT_TRUE(catalog->groups().isEmpty());
    EXPECT_EQ(db->dataValue(key()), "[]");
    EXPECT_EQ(snapshots.snapshot(kG1), std::nullopt); // waits for the snapshot queue
    EXPECT_FALSE(QFileInfo::exists(snapshots.filePath(kG1)));

    // Stored in a form the catalog would not write, so the rewrite shows.
    storeRaw(key(), "[ ]");
    snapshots.save(CameraSnapshot("jpeg", at(1)), kG2);
    EXPECT_TRUE(finished(catalog->remove(group(kG2, "Never stored"))));
    EXPECT_EQ(db->dataValue(key()), "[]");
    EXPECT_EQ(snapshots.snapshot(kG2), std::nullopt);
    EXPECT_EQ(log.containing("Deleted camera group id=BBBBBBBB-0000-4000-8000-000000000002").size(), 1);
}

TEST_F(CameraGroupCatalogTest, RemoveCameraTakesEveryTileAndWritesOnlyWhenSomethingChanged)
{
    finished(catalog->upsert(group(kG1, "Both", {kCamera, kOtherCamera, kCamera})));
    finished(catalog->upsert(group(kG2, "Only", {kCamera})));
    finished(catalog->upsert(group(kG3, "Neither", {kOtherCamera})));
    storeRaw(key(), db->dataValue(key())->append(' '));
    clock->set(at(3000));

    EXPECT_TRUE(finished(catalog->removeCamera(QUuid::createUuid())));
    EXPECT_TRUE(db->dataValue(key())->endsWith(' ')); // nothing written
    EXPECT_TRUE(log.containing("Removed camera").isEmpty());

    EXPECT_TRUE(finished(catalog->removeCamera(kCamera)));
    using Stored = QList<std::tuple<QString, qsizetype, double>>;
    EXPECT_EQ(stored(), (Stored{{"Both", 1, 3000}, {"Neither", 1, 1000}, {"Only", 0, 3000}}));
    EXPECT_EQ(catalog->group(kG1)->entries.first().cameraID, kOtherCamera);
    EXPECT_EQ(log.containing("Removed camera id=DDDDDDDD-0000-4000-8000-000000000004 from group id=").size(), 2);
}

TEST_F(CameraGroupCatalogTest, UpdateStampsAfterTheChangeAndIgnoresMissingGroups)
{
    finished(catalog->upsert(group(kG1, "Hall")));
    storeRaw(key(), db->dataValue(key())->append(' '));
    EXPECT_TRUE(finished(catalog->update(kG2, [](CameraGroupRecord& record) { record.name = "Lost"; })));
    EXPECT_TRUE(db->dataValue(key())->endsWith(' '));
    EXPECT_EQ(log.containing("Unable to update missing camera group id=BBBBBBBB-0000-4000-8000-000000000002").size(), 1);

    clock->set(at(4000));
    EXPECT_TRUE(finished(catalog->update(kG1, [](CameraGroupRecord& record) {
        record.setGroupScale(3);
        record.updatedAt = at(1);
    })));
    EXPECT_EQ(catalog->group(kG1)->updatedAt, at(4000));
    EXPECT_EQ(makeCatalog()->group(kG1)->groupScale, 3);
    EXPECT_EQ(stored(), (QList<std::tuple<QString, qsizetype, double>>{{"Hall", 0, 4000}}));
}

TEST_F(CameraGroupCatalogTest, ManagedSpaceRefusesWritesAndSaysSo)
{
    finished(catalog->upsert(group(kG1, "Kept")));
    const QByteArray before = *db->dataValue(key());
    ManagedSpaceWriteLock::engage(kCatalogSpace);

    QList<QStringList> published;
    QObject::connect(catalog.get(), &CameraGroupCatalog::groupsChanged, [&] { published.append(names()); });
    const CameraGroupCatalog::WriteResult refused = std::unexpected(StoreError::managedSpaceReadOnly());
    EXPECT_EQ(finished(catalog->upsert(group(kG2, "Added"))), refused);
    EXPECT_EQ(finished(catalog->update(kG1, [](CameraGroupRecord& record) { record.name = "Renamed"; })), refused);
    EXPECT_EQ(finished(catalog->remove(group(kG1, "Kept"))), refused);
    EXPECT_EQ(published.first(), (QStringList{"Kept", "Added"}));
    EXPECT_EQ(names(), QStringList{"Kept"});
    EXPECT_EQ(catalog->lastError(), StoreError::managedSpaceReadOnly());
    EXPECT_EQ(db->dataValue(key()), before);
    EXPECT_EQ(log.containing("[CameraGroupCatalog.cpp:").filter("persist() → Failed to persist camera group records: ").size(), 3);

    ManagedSpaceWriteLock::engage(std::nullopt);
    EXPECT_TRUE(finished(catalog->upsert(group(kG2, "Added"))));
    EXPECT_EQ(catalog->lastError(), std::nullopt);
}

TEST_F(CameraGroupCatalogTest, RebindRereadsAnotherSpaceAndDropsStaleLoads)
{
    ManagedSpaceWriteLock::engage(kCatalogSpace);
    EXPECT_FALSE(finished(catalog->upsert(group(kG1, "Refused"))));
    catalog->rebind(spaceStore());
    EXPECT_TRUE(catalog->lastError()); // the same Space: nothing happens
    EXPECT_TRUE(log.containing("Rebound").isEmpty());

    storeRecords(key(), QList{group(kG1, "Old space")});
    storeRecords(key(kOtherCatalogSpace), QList{group(kG2, "New space")});
    QList<QStringList> published;
    QObject::connect(catalog.get(), &CameraGroupCatalog::groupsChanged, [&] { published.append(names()); });
    const QFuture<void> loading = catalog->load();
    catalog->rebind(spaceStore(kOtherCatalogSpace));
    finished(loading);
    EXPECT_EQ(published, QList<QStringList>{{"New space"}});
    EXPECT_EQ(catalog->spaceID(), kOtherCatalogSpace);
    EXPECT_EQ(catalog->lastError(), std::nullopt);
    EXPECT_TRUE(log.containing("Loaded").isEmpty());
    EXPECT_EQ(log.containing("Rebound to space=" + kOtherCatalogSpace.rawValue + " with 1 camera group record(s)").size(), 1);

    finished(catalog->load());
    EXPECT_EQ(log.containing("Loaded 1 camera group record(s)").size(), 1);

    // A refusal for the Space left behind is not published on the new one.
    ManagedSpaceWriteLock::engage(kOtherCatalogSpace);
    const auto refused = catalog->upsert(group(kG3, "Refused"));
    catalog->rebind(spaceStore());
    EXPECT_FALSE(finished(refused));
    EXPECT_EQ(catalog->lastError(), std::nullopt);
}

} // namespace
