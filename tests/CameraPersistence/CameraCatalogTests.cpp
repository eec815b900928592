#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/ManagedSpaceWriteLock.h"

#include "StoreTestSupport.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

const QUuid kA = QUuid::fromString(u"AAAAAAAA-0000-4000-8000-000000000001");
const QUuid kB = QUuid::fromString(u"BBBBBBBB-0000-4000-8000-000000000002");
const QUuid kC = QUuid::fromString(u"CCCCCCCC-0000-4000-8000-000000000003");
const SpaceID kSpace(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301"));
const SpaceID kOtherSpace(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3302"));

CameraRecord camera(const QUuid& id, const QString& name)
{
    CameraRecord record;
    record.id = id;
    record.name = name;
    record.endpoint = QStringLiteral("rtsp://user:secret@192.168.1.20/stream?token=abc");
    return record;
}

template <typename T>
T finished(const QFuture<T>& future)
{
    EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }));
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

class CameraCatalogTest : public ::testing::Test {
protected:
    void TearDown() override { ManagedSpaceWriteLock::engage(std::nullopt); }

    QString recordsKey(const SpaceID& space = kSpace) const { return "Orlentis.space." + space.rawValue + ".camera.records.v1"; }
    QString sizesKey() const { return "Orlentis.local." + kSpace.rawValue + ".camera.videoSizes.v1"; }

    // The stored list read straight from the database: (name, updatedAt) per record, in stored order.
    QList<std::pair<QString, double>> stored(const SpaceID& space = kSpace) const
    {
        QList<std::pair<QString, double>> records;
        for (const auto& value : QJsonDocument::fromJson(db->dataValue(recordsKey(space)).value_or("[]")).array())
            records.append({value.toObject().value(u"name").toString(), value.toObject().value(u"updatedAt").toDouble()});
        return records;
    }
    QStringList names() const
    {
        QStringList list;
        for (const CameraRecord& record : catalog->cameras())
            list.append(record.name);
        return list;
    }
    void storeRaw(const QString& key, const QByteArray& bytes)
    {
        ASSERT_TRUE(db->setValue(key, DefaultsDatabase::Value::fromData(bytes)));
    }
    std::unique_ptr<CameraCatalog> makeCatalog()
    {
        return std::make_unique<CameraCatalog>(SpaceStore{store, kSpace}, &snapshots, clock);
    }

    std::shared_ptr<DefaultsDatabase> db = test::freshDatabase();
    std::shared_ptr<OfflineDefaultsStore> store = std::make_shared<OfflineDefaultsStore>(db);
    std::shared_ptr<nimbra::ManualWallClock> clock =
        std::make_shared<nimbra::ManualWallClock>(nimbra::Date::fromSecondsSinceReferenceDate(1000));
    CameraSnapshotStore snapshots{test::temporaryHome() + "/cache/Orlentis/CameraSnapshots"};
    test::LogCapture log{QStringLiteral("CameraCatalog")};
    std::unique_ptr<CameraCatalog> catalog = makeCatalog();
};

TEST_F(CameraCatalogTest, FreshSpaceIsEmpty)
{
    EXPECT_TRUE(catalog->cameras().isEmpty());
    EXPECT_TRUE(catalog->videoSizes().isEmpty());
    EXPECT_EQ(catalog->lastError(), std::nullopt);
    EXPECT_EQ(log.containing("Initialized with 0 cached camera record(s) space=" + kSpace.rawValue).size(), 1);
}

TEST_F(CameraCatalogTest, UpsertAddsOrReplacesAndWritesInLibraryOrder)
{
    EXPECT_TRUE(finished(catalog->upsert(camera(kC, "Porch"))));
    EXPECT_TRUE(finished(catalog->upsert(camera(kB, "Attic"))));
    // Equal names fall back to the identifiers' text.
    EXPECT_TRUE(finished(catalog->upsert(camera(kA, "Porch"))));
    EXPECT_EQ(names(), (QStringList{"Attic", "Porch", "Porch"}));
    EXPECT_EQ(catalog->cameras()[1].id, kA);
    EXPECT_EQ(stored(), (QList<std::pair<QString, double>>{{"Attic", 1000}, {"Porch", 1000}, {"Porch", 1000}}));
    EXPECT_EQ(log.containing("Added camera id=CCCCCCCC-0000-4000-8000-000000000003 kind=rtsp endpoint=rtsp://192.168.1.20:554").size(), 1);

    // The same record again: replaced in place, with a fresh updatedAt, and written again.
    clock->set(nimbra::Date::fromSecondsSinceReferenceDate(2000));
    const CameraRecord again = catalog->cameras()[0];
    EXPECT_TRUE(finished(catalog->upsert(again)));
    EXPECT_EQ(catalog->cameras().size(), 3);
    EXPECT_EQ(catalog->cameras()[0].updatedAt, nimbra::Date::fromSecondsSinceReferenceDate(2000));
    EXPECT_EQ(catalog->cameras()[0].createdAt, again.createdAt);
    EXPECT_EQ(stored().first(), (std::pair<QString, double>{"Attic", 2000}));
    EXPECT_EQ(log.containing("Updated camera id=BBBBBBBB-0000-4000-8000-000000000002 kind=rtsp").size(), 1);

    EXPECT_EQ(makeCatalog()->cameras(), catalog->cameras());
}

TEST_F(CameraCatalogTest, RemoveTakesCameraSnapshotAndSizeAway)
{
    finished(catalog->upsert(camera(kA, "Door")));
    finished(catalog->upsert(camera(kB, "Yard")));
    finished(catalog->updateVideoSizeIfNeeded(kA, 1920, 1080));
    snapshots.save(CameraSnapshot("jpeg", nimbra::Date::fromSecondsSinceReferenceDate(1)), kA);
    ASSERT_TRUE(snapshots.snapshot(kA));

    EXPECT_TRUE(finished(catalog->remove(camera(kA, "Door"))));
    EXPECT_EQ(names(), QStringList{"Yard"});
    EXPECT_TRUE(catalog->videoSizes().isEmpty());
    EXPECT_EQ(stored(), (QList<std::pair<QString, double>>{{"Yard", 1000}}));
    EXPECT_EQ(db->dataValue(sizesKey()), "[]");
    EXPECT_EQ(snapshots.snapshot(kA), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(snapshots.filePath(kA)));
    EXPECT_EQ(log.containing("Deleted camera id=AAAAAAAA-0000-4000-8000-000000000001 kind=rtsp").size(), 1);
}

TEST_F(CameraCatalogTest, RemovingAnUnknownCameraStillRewritesTheRecordsButNotTheSizes)
{
    // Stored in a form the catalog would not write, so a rewrite shows.
    storeRaw(recordsKey(), "[ ]");
    storeRaw(sizesKey(), "[ ]");
    catalog = makeCatalog();
    EXPECT_TRUE(finished(catalog->remove(camera(kC, "Gone"))));
    EXPECT_EQ(db->dataValue(recordsKey()), "[]");
    EXPECT_EQ(db->dataValue(sizesKey()), "[ ]");
    EXPECT_EQ(log.containing("Deleted camera id=CCCCCCCC-0000-4000-8000-000000000003 kind=rtsp").size(), 1);
}

TEST_F(CameraCatalogTest, UnchangedOrUnknownFieldsWriteNothing)
{
    finished(catalog->upsert(camera(kA, "Door")));
    storeRaw(recordsKey(), db->dataValue(recordsKey())->append(' '));
    storeRaw(sizesKey(), "[ ]");
    clock->set(nimbra::Date::fromSecondsSinceReferenceDate(5000));

    const auto orientation = catalog->cameras()[0].orientation;
    const auto speeds = catalog->cameras()[0].ptzSpeeds;
    const QFuture<CameraCatalog::WriteResult> noWrites[] = {
        catalog->updateOrientation(orientation, kA),
        catalog->updatePTZSpeeds(speeds, kA),
        catalog->updateOrientation(CameraOrientation::make(1), kB),
        catalog->updatePTZSpeeds(PTZSpeeds::make(0.5, 0.5, 0.5), kB),
        catalog->updateVideoSizeIfNeeded(kA, 0, 1080),
        catalog->updateVideoSizeIfNeeded(kA, 1920, -1),
        catalog->updateVideoSizeIfNeeded(kB, 1920, 1080),
        catalog->removeVideoSize(kA),
    };
    for (const auto& future : noWrites)
        EXPECT_TRUE(finished(future));
    EXPECT_TRUE(db->dataValue(recordsKey())->endsWith(' '));
    EXPECT_EQ(db->dataValue(sizesKey()), "[ ]");
    EXPECT_EQ(catalog->cameras()[0].updatedAt, nimbra::Date::fromSecondsSinceReferenceDate(1000));

    EXPECT_TRUE(finished(catalog->updateOrientation(CameraOrientation::make(2, true), kA)));
    EXPECT_EQ(catalog->cameras()[0].orientation, CameraOrientation::make(2, true));
    EXPECT_EQ(stored(), (QList<std::pair<QString, double>>{{"Door", 5000}}));
    EXPECT_TRUE(finished(catalog->updatePTZSpeeds(PTZSpeeds::make(0.2, 0.3, 0.4), kA)));
    EXPECT_EQ(makeCatalog()->cameras()[0].ptzSpeeds, PTZSpeeds::make(0.2, 0.3, 0.4));
}

TEST_F(CameraCatalogTest, VideoSizesAreStoredLocallyAndGiveAspectRatios)
{
    finished(catalog->upsert(camera(kA, "Door")));
    finished(catalog->upsert(camera(kB, "Yard")));
    EXPECT_DOUBLE_EQ(catalog->videoAspectRatio(kA), 16.0 / 9.0);
    EXPECT_TRUE(finished(catalog->updateVideoSizeIfNeeded(kA, 1920, 1080)));
    EXPECT_EQ(db->dataValue(sizesKey()), "[\"AAAAAAAA-0000-4000-8000-000000000001\",{\"height\":1080,\"width\":1920}]");
    EXPECT_EQ(log.containing("Observed camera video size id=AAAAAAAA-0000-4000-8000-000000000001 width=1920 height=1080").size(), 1);

    storeRaw(sizesKey(), "[ ]");
    EXPECT_TRUE(finished(catalog->updateVideoSizeIfNeeded(kA, 1920, 1080)));
    EXPECT_EQ(db->dataValue(sizesKey()), "[ ]"); // already stored: not written
    EXPECT_TRUE(finished(catalog->updateVideoSizeIfNeeded(kB, 1080, 1920)));
    EXPECT_DOUBLE_EQ(catalog->videoAspectRatio(kA), 16.0 / 9.0);
    EXPECT_DOUBLE_EQ(catalog->videoAspectRatio(kB), 0.5625);
    EXPECT_EQ(makeCatalog()->videoSizes(), catalog->videoSizes());

    EXPECT_TRUE(finished(catalog->removeVideoSize(kB)));
    EXPECT_EQ(catalog->videoSize(kB), std::nullopt);
    EXPECT_EQ(makeCatalog()->videoSize(kA), (CameraVideoSize{1920, 1080}));
}

TEST_F(CameraCatalogTest, RebindRereadsAnotherSpaceOnly)
{
    finished(catalog->upsert(camera(kA, "Here")));
    ManagedSpaceWriteLock::engage(kSpace);
    EXPECT_FALSE(finished(catalog->upsert(camera(kB, "Refused"))));
    ASSERT_TRUE(catalog->lastError());

    catalog->rebind(SpaceStore{store, kSpace});
    EXPECT_TRUE(catalog->lastError()); // the same Space: nothing happens
    EXPECT_TRUE(log.containing("Rebound").isEmpty());

    storeRaw(recordsKey(kOtherSpace), QJsonDocument(QJsonArray{camera(kC, "There").toJson()}).toJson());
    catalog->rebind(SpaceStore{store, kOtherSpace});
    EXPECT_EQ(catalog->spaceID(), kOtherSpace);
    EXPECT_EQ(catalog->lastError(), std::nullopt);
    EXPECT_EQ(names(), QStringList{"There"});
    EXPECT_EQ(log.containing("Rebound to space=" + kOtherSpace.rawValue + " with 1 camera record(s)").size(), 1);
}

TEST_F(CameraCatalogTest, ManagedSpaceRefusesRecordWritesAndSaysSo)
{
    finished(catalog->upsert(camera(kA, "Kept")));
    const QByteArray before = *db->dataValue(recordsKey());
    ManagedSpaceWriteLock::engage(kSpace);

    QList<QStringList> published;
    QObject::connect(catalog.get(), &CameraCatalog::camerasChanged, [&] { published.append(names()); });
    const auto result = finished(catalog->upsert(camera(kB, "Added")));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), StoreError::managedSpaceReadOnly());
    EXPECT_EQ(catalog->lastError(), StoreError::managedSpaceReadOnly());
    EXPECT_EQ(published.first(), (QStringList{"Kept", "Added"}));
    EXPECT_EQ(names(), QStringList{"Kept"});
    EXPECT_EQ(db->dataValue(recordsKey()), before);
    EXPECT_EQ(log.containing("Failed to persist camera records: ").size(), 1);

    // Sizes are this device's own and are still written; the records error stays.
    EXPECT_TRUE(finished(catalog->updateVideoSizeIfNeeded(kA, 640, 480)));
    EXPECT_EQ(catalog->lastError(), StoreError::managedSpaceReadOnly());
    ManagedSpaceWriteLock::engage(std::nullopt);
    EXPECT_TRUE(finished(catalog->updatePTZSpeeds(PTZSpeeds::make(0.5, 0.5, 0.5), kA)));
    EXPECT_EQ(catalog->lastError(), std::nullopt);
    EXPECT_EQ(makeCatalog()->videoSize(kA), (CameraVideoSize{640, 480}));
}

TEST_F(CameraCatalogTest, LoadFinishingAfterARebindPublishesNothingStale)
{
    storeRaw(recordsKey(), QJsonDocument(QJsonArray{camera(kA, "Old space").toJson()}).toJson());
    storeRaw(recordsKey(kOtherSpace), QJsonDocument(QJsonArray{camera(kB, "New space").toJson()}).toJson());
    QList<QStringList> published;
    QObject::connect(catalog.get(), &CameraCatalog::camerasChanged, [&] { published.append(names()); });

    const QFuture<void> loading = catalog->load();
    catalog->rebind(SpaceStore{store, kOtherSpace});
    finished(loading);
    EXPECT_EQ(published, QList<QStringList>{{"New space"}});
    EXPECT_TRUE(log.containing("Loaded").isEmpty());
}

TEST_F(CameraCatalogTest, WriteFailingAfterARebindDoesNotReachTheNewSpace)
{
    ManagedSpaceWriteLock::engage(kSpace);
    const auto refused = catalog->upsert(camera(kA, "Refused"));
    catalog->rebind(SpaceStore{store, kOtherSpace});
    EXPECT_FALSE(finished(refused));
    EXPECT_EQ(catalog->lastError(), std::nullopt);
}

TEST_F(CameraCatalogTest, LoadOvertakenByAChangePublishesWhatIsStoredAfterIt)
{
    finished(catalog->upsert(camera(kA, "First")));
    const QFuture<void> loading = catalog->load();
    finished(catalog->upsert(camera(kB, "Edited")));
    finished(loading);
    // The load read before the change's write; publishing that would hide the change.
    EXPECT_EQ(names(), (QStringList{"Edited", "First"}));
    EXPECT_EQ(stored().size(), 2);
    EXPECT_EQ(log.containing("Loaded 2 camera record(s)").size(), 1);
}

TEST_F(CameraCatalogTest, CameraThatComesBackTakesSnapshotsAgain)
{
    finished(catalog->upsert(camera(kA, "Door")));
    const QByteArray stored = *db->dataValue(recordsKey());
    finished(catalog->remove(camera(kA, "Door")));
    snapshots.save(CameraSnapshot("late", nimbra::Date::fromSecondsSinceReferenceDate(1)), kA);
    EXPECT_EQ(snapshots.snapshot(kA), std::nullopt);

    // A sync or restore puts the stored list back, and the catalog loads it.
    storeRaw(recordsKey(), stored);
    finished(catalog->load());
    EXPECT_EQ(names(), QStringList{"Door"});
    snapshots.save(CameraSnapshot("new", nimbra::Date::fromSecondsSinceReferenceDate(2)), kA);
    ASSERT_TRUE(snapshots.snapshot(kA));
    EXPECT_EQ(snapshots.snapshot(kA)->jpegData(), "new");
}

} // namespace
