#include "OrlentisMenuBar/MenuBarPreferences.h"

#include "CameraPersistence/CatalogTestSupport.h"
#include "Support/LogCapture.h"

#include <QSignalSpy>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

const QUuid kA = QUuid::fromString(u"AAAAAAAA-0000-4000-8000-000000000001");
const QUuid kB = QUuid::fromString(u"BBBBBBBB-0000-4000-8000-000000000002");
const QUuid kC = QUuid::fromString(u"CCCCCCCC-0000-4000-8000-000000000003");

CameraRecord camera(const QUuid& id, const QString& name)
{
    CameraRecord record;
    record.id = id;
    record.name = name;
    return record;
}

class MenuBarPreferencesTest : public test::CatalogFixture {
protected:
    QString localKey(const SpaceID& space = test::kCatalogSpace) const
    {
        return QStringLiteral("Orlentis.local.") + space.rawValue + QStringLiteral(".menuBar.cameras.v1");
    }
    MenuBarPreferences make() { return MenuBarPreferences(store, spaceStore()); }
};

} // namespace

TEST_F(MenuBarPreferencesTest, FirstLaunchIsOffWithNoCamerasAndWritesNothing)
{
    auto preferences = make();
    EXPECT_FALSE(preferences.isEnabled());
    EXPECT_TRUE(preferences.cameraIDs().isEmpty());
    EXPECT_FALSE(db->dataValue(QStringLiteral("Orlentis.menuBar.enabled.v1")));
    EXPECT_FALSE(db->dataValue(localKey()));
}

TEST_F(MenuBarPreferencesTest, SwitchIsDeviceWideAndTheChoiceIsPerSpace)
{
    auto preferences = make();
    preferences.setEnabled(true);
    preferences.setCamera(kA, true);
    EXPECT_EQ(db->dataValue(QStringLiteral("Orlentis.menuBar.enabled.v1")), QByteArray("true"));
    EXPECT_EQ(storedDocument(localKey()).toJson(QJsonDocument::Compact),
              QByteArray("[\"AAAAAAAA-0000-4000-8000-000000000001\"]"));

    preferences.rebind(spaceStore(test::kOtherCatalogSpace));
    EXPECT_TRUE(preferences.isEnabled());
    EXPECT_TRUE(preferences.cameraIDs().isEmpty());
    preferences.setCamera(kB, true);
    preferences.setEnabled(false);

    MenuBarPreferences reopened(store, spaceStore());
    EXPECT_FALSE(reopened.isEnabled());
    EXPECT_EQ(reopened.cameraIDs(), QList<QUuid>{kA});
}

TEST_F(MenuBarPreferencesTest, UnchangedValuesNeitherNotifyNorWrite)
{
    auto preferences = make();
    preferences.setCamera(kA, true);
    QSignalSpy changes(&preferences, &MenuBarPreferences::cameraIDsChanged);
    QSignalSpy enabled(&preferences, &MenuBarPreferences::enabledChanged);
    db->setValue(localKey(), DefaultsDatabase::Value::fromData("\"marker\""));

    preferences.setCamera(kA, true);  // already chosen
    preferences.setCamera(kB, false); // never chosen
    preferences.setEnabled(false);
    preferences.rebind(SpaceStore{std::make_shared<OfflineDefaultsStore>(test::freshDatabase()), test::kCatalogSpace});

    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(enabled.count(), 0);
    EXPECT_EQ(db->dataValue(localKey()), QByteArray("\"marker\""));
    EXPECT_EQ(preferences.cameraIDs(), QList<QUuid>{kA});
}

TEST_F(MenuBarPreferencesTest, RebindReadsTheOtherSpaceWithoutWritingItBack)
{
    // Another writer (LAN sync, a managed commit) owns the stored list while it is reloaded: a
    // write-back of what was just read could overwrite its newer value.
    storeRaw(localKey(test::kOtherCatalogSpace), "[ \"BBBBBBBB-0000-4000-8000-000000000002\" ]");
    auto preferences = make();
    preferences.setCamera(kA, true);
    QSignalSpy changes(&preferences, &MenuBarPreferences::cameraIDsChanged);

    preferences.rebind(spaceStore(test::kOtherCatalogSpace));
    EXPECT_EQ(preferences.cameraIDs(), QList<QUuid>{kB});
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(db->dataValue(localKey(test::kOtherCatalogSpace)),
              QByteArray("[ \"BBBBBBBB-0000-4000-8000-000000000002\" ]"));
}

TEST_F(MenuBarPreferencesTest, ListOperationsRemoveEveryOccurrenceAndKeepOrder)
{
    storeRaw(localKey(), "[\"AAAAAAAA-0000-4000-8000-000000000001\",\"BBBBBBBB-0000-4000-8000-000000000002\","
                         "\"AAAAAAAA-0000-4000-8000-000000000001\",\"CCCCCCCC-0000-4000-8000-000000000003\"]");
    auto preferences = make();
    preferences.removeCamera(kA);
    EXPECT_EQ(preferences.cameraIDs(), (QList<QUuid>{kB, kC}));
    preferences.pruneCameraIDs({camera(kC, "C")});
    EXPECT_EQ(preferences.cameraIDs(), QList<QUuid>{kC});
    preferences.pruneCameraIDs({});
    EXPECT_TRUE(preferences.cameraIDs().isEmpty());
    EXPECT_EQ(db->dataValue(localKey()), QByteArray("[]"));
}

TEST_F(MenuBarPreferencesTest, ChosenCamerasSortByNameNumericallyAndStably)
{
    const QUuid door1 = QUuid::createUuid(), door2 = QUuid::createUuid(), ten = QUuid::createUuid(),
                two = QUuid::createUuid(), unchosen = QUuid::createUuid();
    const QList<CameraRecord> library{camera(ten, "camera 10"), camera(door1, "Door"), camera(unchosen, "Attic"),
                                      camera(two, "Camera 2"), camera(door2, "Door")};
    auto preferences = make();
    preferences.setCameraIDs({door2, two, ten, door1, two, QUuid::createUuid()});
    QList<QUuid> order;
    for (const auto& record : preferences.chosenCameras(library))
        order.append(record.id);
    EXPECT_EQ(order, (QList<QUuid>{two, ten, door1, door2}));
}

// A change whose save failed is logged, not kept and said; the next change is saved without it.
TEST_F(MenuBarPreferencesTest, AFailedSaveIsLoggedSaidAndNotKept)
{
    test::LogCapture log;
    auto preferences = make();
    QSignalSpy cameras(&preferences, &MenuBarPreferences::cameraIDsChanged);
    QSignalSpy enabled(&preferences, &MenuBarPreferences::enabledChanged);
    // Another connection holds the database's write lock for longer than the store waits.
    db->setBusyTimeout(std::chrono::milliseconds(50));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db->path().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    preferences.setCamera(kA, true);
    preferences.setEnabled(true);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(preferences.cameraIDs().isEmpty());
    EXPECT_FALSE(preferences.isEnabled());
    EXPECT_EQ(preferences.camerasError(), QStringLiteral("The choice of cameras could not be saved: the database stayed locked."));
    EXPECT_EQ(preferences.enabledError(), QStringLiteral("The menu bar icon could not be turned on: the database stayed locked."));
    EXPECT_EQ(cameras.size(), 1) << "told, so that a switch that moved goes back";
    EXPECT_EQ(enabled.size(), 1);
    EXPECT_FALSE(db->dataValue(localKey()));
    EXPECT_EQ(log.containing(QStringLiteral("Menu bar preference could not be saved key=") + localKey()).size(), 1);

    preferences.setCamera(kB, true);
    EXPECT_EQ(preferences.cameraIDs(), QList<QUuid>{kB});
    EXPECT_FALSE(preferences.camerasError());
    EXPECT_EQ(storedDocument(localKey()).toJson(QJsonDocument::Compact),
              QByteArray("[\"BBBBBBBB-0000-4000-8000-000000000002\"]"))
        << "the failed choice is not saved with the next";
    EXPECT_FALSE(db->dataValue(QStringLiteral("Orlentis.menuBar.enabled.v1")));
}
