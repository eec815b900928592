#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/CameraLibraryCleanup.h"
#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/LibraryFolderCatalog.h"
#include "CameraPersistence/LibraryKeys.h"

#include "CatalogTestSupport.h"

#include <QCoro/QCoroTask>
#include <QFileInfo>

using namespace orlentis;
using test::at;
using test::finished;
using test::kCatalogSpace;

namespace {

const QUuid kDeleted = QUuid::fromString(u"AAAAAAAA-0000-4000-8000-000000000001");
const QUuid kKept = QUuid::fromString(u"BBBBBBBB-0000-4000-8000-000000000002");
const QUuid kGroup = QUuid::fromString(u"CCCCCCCC-0000-4000-8000-000000000003");

CameraRecord camera(const QUuid& id, const QString& name)
{
    CameraRecord record;
    record.id = id;
    record.name = name;
    record.endpoint = QStringLiteral("rtsp://192.168.1.20/stream");
    return record;
}

// A library with two cameras, a group showing both, a folder holding the deleted camera, and
// device-wide preferences of both cameras; every step of the cascade notes itself in `steps`.
class CameraLibraryCleanupTest : public test::CatalogFixture {
protected:
    void SetUp() override
    {
        finished(cameras.upsert(camera(kDeleted, "Door")));
        finished(cameras.upsert(camera(kKept, "Yard")));
        finished(cameras.updateVideoSizeIfNeeded(kDeleted, 1280, 720));
        finished(groups.upsert(CameraGroupRecord::make(
            kGroup, "Both", CameraGroupLayoutMode::automatic, 1,
            {CameraGroupEntry::make(QUuid::createUuid(), kDeleted), CameraGroupEntry::make(QUuid::createUuid(), kKept)},
            at(1), at(1))));
        folder = folders.create("Front", LibraryItemKind::cameras, std::nullopt).value().id;
        ASSERT_TRUE(folders.move({kDeleted}, LibraryItemKind::cameras, folder));
        for (const QUuid& id : {kDeleted, kKept}) {
            ASSERT_TRUE(store->setSynchronously(0.5, LibraryKeys::audioVolume(id)));
            ASSERT_TRUE(store->setSynchronously(true, LibraryKeys::audioHistogramEnabled(id)));
            ASSERT_TRUE(store->setSynchronously(true, LibraryKeys::ptzEnabled(id)));
        }
        snapshots.save(CameraSnapshot("jpeg", at(1)), kDeleted);

        const auto note = [this](const QString& step) {
            if (steps.isEmpty() || steps.last() != step)
                steps.append(step);
        };
        QObject::connect(&cameras, &CameraCatalog::camerasChanged, [note] { note("cameras"); });
        QObject::connect(&groups, &CameraGroupCatalog::groupsChanged, [note] { note("groups"); });
        QObject::connect(&folders, &LibraryFolderCatalog::stateChanged, [note] { note("folders"); });
        automation = [this, note](const QUuid& id) {
            note("automation");
            forgottenByAutomation.append(id);
            return QtFuture::makeReadyFuture();
        };
    }

    void run(std::function<void(const QUuid&)> forget = {})
    {
        QCoro::waitFor(CameraLibraryCleanup::deleteCamera(camera(kDeleted, "Door"), cameras, groups, folders, automation,
                                                          *store, std::move(forget)));
    }

    CameraSnapshotStore snapshots{test::temporaryHome() + "/cache/Orlentis/CameraSnapshots"};
    CameraSnapshotStore groupSnapshots{test::temporaryHome() + "/cache/Orlentis/GroupSnapshots"};
    CameraCatalog cameras{spaceStore(), &snapshots, clock};
    CameraGroupCatalog groups{spaceStore(), &groupSnapshots, clock};
    LibraryFolderCatalog folders{spaceStore()};
    QUuid folder;
    CameraLibraryCleanup::ForgetAutomation automation;
    QList<QUuid> forgottenByAutomation;
    QStringList steps;
    test::LogCapture log{QStringLiteral("CameraCatalog")};
};

TEST_F(CameraLibraryCleanupTest, RemovesEveryReferenceInOrderAndEveryRowOfTheCamera)
{
    QList<QUuid> forgotten;
    run([&](const QUuid& id) {
        steps.append("forget");
        forgotten.append(id);
    });
    EXPECT_EQ(steps, (QStringList{"cameras", "groups", "folders", "automation", "forget"}));
    EXPECT_EQ(forgottenByAutomation, QList<QUuid>{kDeleted});
    EXPECT_EQ(forgotten, QList<QUuid>{kDeleted});
    EXPECT_EQ(log.containing("Removed references to deleted camera id=AAAAAAAA-0000-4000-8000-000000000001").size(), 1);

    const QString space = kCatalogSpace.rawValue;
    EXPECT_EQ(db->keys().value(), (QStringList{
                                      "Orlentis.camera.BBBBBBBB-0000-4000-8000-000000000002.audioHistogram.enabled.v1",
                                      "Orlentis.camera.BBBBBBBB-0000-4000-8000-000000000002.audioVolume.v1",
                                      "Orlentis.camera.BBBBBBBB-0000-4000-8000-000000000002.ptz.enabled.v1",
                                      "Orlentis.local." + space + ".camera.videoSizes.v1",
                                      "Orlentis.space." + space + ".camera.groups.v1",
                                      "Orlentis.space." + space + ".camera.records.v1",
                                      "Orlentis.space." + space + ".library.folders.v1",
                                  }));
    // What is stored, read without the catalogs.
    const QJsonArray records = storedDocument(sharedKey("camera.records.v1")).array();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.first().toObject().value(u"id").toString(), nimbra::uuidText(kKept));
    const QJsonArray entries = storedDocument(sharedKey("camera.groups.v1")).array().first().toObject().value(u"entries").toArray();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().toObject().value(u"cameraID").toString(), nimbra::uuidText(kKept));
    EXPECT_EQ(storedDocument(sharedKey("library.folders.v1")).object().value(u"cameras").toArray(), QJsonArray());
    EXPECT_EQ(db->dataValue("Orlentis.local." + space + ".camera.videoSizes.v1"), "[]");
    EXPECT_EQ(snapshots.snapshot(kDeleted), std::nullopt); // waits for the snapshot queue
    EXPECT_FALSE(QFileInfo::exists(snapshots.filePath(kDeleted)));
}

TEST_F(CameraLibraryCleanupTest, AFolderRefusalIsLoggedAndTheCascadeGoesOn)
{
    ManagedSpaceWriteLock::engage(kCatalogSpace);
    run(); // and no forget callback
    EXPECT_EQ(folders.folderID(kDeleted, LibraryItemKind::cameras), folder);
    EXPECT_EQ(log.containing("Folder membership for deleted camera id=AAAAAAAA-0000-4000-8000-000000000001 could not be removed: "
                             + StoreError::managedSpaceReadOnly().message()).size(), 1);
    EXPECT_EQ(forgottenByAutomation, QList<QUuid>{kDeleted});
    EXPECT_FALSE(store->hasValue(LibraryKeys::audioVolume(kDeleted)));
    EXPECT_FALSE(store->hasValue(LibraryKeys::audioHistogramEnabled(kDeleted)));
    EXPECT_TRUE(log.lines().last().endsWith("Removed references to deleted camera id=AAAAAAAA-0000-4000-8000-000000000001"));
}

TEST_F(CameraLibraryCleanupTest, ASecondRunWritesNoFolderStateAndStillFinishes)
{
    run();
    const QString foldersKey = sharedKey("library.folders.v1");
    storeRaw(foldersKey, db->dataValue(foldersKey)->append(' '));
    run();
    EXPECT_TRUE(db->dataValue(foldersKey)->endsWith(' '));
    EXPECT_EQ(log.containing("Removed references to deleted camera id=AAAAAAAA-0000-4000-8000-000000000001").size(), 2);
    EXPECT_TRUE(log.containing("Folder membership").isEmpty());
}

} // namespace
