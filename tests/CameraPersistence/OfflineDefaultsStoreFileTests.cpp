// The settings store on a real SQLite file that a full disk, damage or its mode made unusable:
// what a launch reads, what a save leaves in memory and on disk, and what a quit does.

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/LibraryKeys.h"

#include "CatalogTestSupport.h"
#include "Support/SettingsFileConditions.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

using namespace orlentis;
using namespace orlentis::test;

namespace {

constexpr int kSeededCameras = 24;
// The last camera in library order: its record ends the stored list, on the list's last overflow page.
const QString kMarkerName = QStringLiteral("Zz Overflow Marker");

struct Opened {
    std::shared_ptr<DefaultsDatabase> db;
    std::shared_ptr<OfflineDefaultsStore> store;
    std::unique_ptr<CameraCatalog> catalog;
};

// As a launch opens the settings: the database checked, the store over it (or over nothing, with
// the reason), the camera catalog reading the Space.
Opened launch(const QString& path)
{
    Opened opened;
    auto db = DefaultsDatabase::openChecked(path);
    opened.db = db ? *db : nullptr;
    opened.store = std::make_shared<OfflineDefaultsStore>(opened.db, nimbra::WallClock::system(),
                                                          db ? std::nullopt : std::optional(db.error()));
    opened.catalog = std::make_unique<CameraCatalog>(SpaceStore{opened.store, kCatalogSpace}, nullptr);
    return opened;
}

QStringList names(const QList<CameraRecord>& cameras)
{
    QStringList list;
    for (const CameraRecord& camera : cameras)
        list.append(camera.name);
    return list;
}

class OfflineDefaultsStoreFile : public ::testing::TestWithParam<SettingsFileCondition> {};

} // namespace

// {full, truncated, garbage header, garbage page, read-only} × {launch, save, quit}.
TEST_P(OfflineDefaultsStoreFile, LaunchSaveAndQuitKeepTheFileAndLoseNothing)
{
    const SettingsFileCondition condition = GetParam();
    const QString folder = temporaryHome() + QStringLiteral("/config-") + QString::fromLatin1(conditionName(condition));
    const QString path = folder + QStringLiteral("/defaults.sqlite");

    // A library saved by an earlier run, which quit cleanly.
    QStringList saved;
    {
        Opened earlier = launch(path);
        ASSERT_TRUE(earlier.db);
        for (int index = 0; index < kSeededCameras; ++index) {
            const QString name = index + 1 == kSeededCameras ? kMarkerName : QStringLiteral("Camera %1").arg(index, 2, 10, QLatin1Char('0'));
            ASSERT_TRUE(finished(earlier.catalog->upsert(rtspCamera(name, QStringLiteral("rtsp://127.0.0.1/") + QString(80, u'p')))));
        }
        saved = names(earlier.catalog->cameras());
        earlier.store->settleIntoFile();
    }
    ASSERT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));

    std::optional<ReadOnlyFile> readOnly;
    if (condition == SettingsFileCondition::readOnly) {
        readOnly.emplace(path);
    } else if (condition != SettingsFileCondition::full) {
        ASSERT_TRUE(damage(path, condition, kMarkerName.toUtf8()));
    }
    const QByteArray before = fileBytes(path);
    const bool unreadable = condition == SettingsFileCondition::truncated
        || condition == SettingsFileCondition::garbageHeader;

    // Launch.
    Opened app = launch(path);
    if (condition == SettingsFileCondition::full)
        fillToLimit(*app.db);
    const QString quarantinePrefix = OfflineDefaultsStore::quarantinePrefix + QStringLiteral("space.")
        + kCatalogSpace.rawValue + QStringLiteral(".camera.records.v1.");
    if (unreadable) {
        ASSERT_FALSE(app.db);
        ASSERT_TRUE(app.store->openFailure());
        EXPECT_EQ(app.store->openFailure()->reason, DefaultsDatabase::OpenFailure::Reason::damaged);
        EXPECT_EQ(app.store->openFailure()->path, path);
        EXPECT_TRUE(app.catalog->cameras().isEmpty());
        EXPECT_EQ(fileBytes(path), before) << "a file that could not be opened is left as it is";
    } else if (condition == SettingsFileCondition::garbagePage) {
        ASSERT_TRUE(app.db);
        const auto copy = app.store->damagedCopy();
        ASSERT_TRUE(copy) << "a copy is kept of a file that fails its integrity check";
        EXPECT_EQ(QFileInfo(*copy).absolutePath(), QFileInfo(path).absolutePath());
        EXPECT_TRUE(QFileInfo(*copy).fileName().startsWith(QStringLiteral("defaults.sqlite.damaged-")
                                                           + QDate::currentDate().toString(Qt::ISODate)));
        EXPECT_EQ(fileBytes(*copy), before) << "the copy is the file as it was before anything wrote to it";
        EXPECT_EQ(QFileInfo(*copy).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        // The list's last page was written over: SQLite reads garbage there, which is left out and named.
        EXPECT_EQ(app.db->unreadable().keys, QStringList{QStringLiteral("Orlentis.space.") + kCatalogSpace.rawValue
                                                         + QStringLiteral(".camera.records.v1")});
        EXPECT_TRUE(app.catalog->cameras().isEmpty());
        EXPECT_EQ(app.store->keys(quarantinePrefix).size(), 0);
        // Launched again, the file goes on sound: no other copy, nothing set aside.
        app = {};
        app = launch(path);
        EXPECT_FALSE(app.store->damagedCopy());
        EXPECT_EQ(app.store->keys(quarantinePrefix).size(), 0);
    } else {
        ASSERT_TRUE(app.db);
        EXPECT_FALSE(app.store->damagedCopy());
        EXPECT_EQ(names(app.catalog->cameras()), saved);
        // A file that can be read but not written shows what it holds, and says why nothing is saved.
        EXPECT_EQ(app.store->readOnly().has_value(), condition == SettingsFileCondition::readOnly);
        EXPECT_FALSE(app.store->openFailure());
    }

    // Save: a camera added where nothing can be written shows no longer than its save takes.
    const QList<CameraRecord> shown = app.catalog->cameras();
    // A long address: the list grows by more than a page, which a full disk refuses for sure.
    const auto added = finished(app.catalog->upsert(rtspCamera(QStringLiteral("Phantom Cam"), QStringLiteral("rtsp://127.0.0.1/") + QString(6000, u'p'))));
    if (condition == SettingsFileCondition::garbagePage) {
        EXPECT_TRUE(added) << "a damaged file that opened is written once its copy is kept";
    } else {
        ASSERT_FALSE(added);
        EXPECT_EQ(app.catalog->cameras(), shown) << "a failed save leaves the catalog as it was";
        EXPECT_EQ(added.error().sentence(QStringLiteral("The camera")),
                  condition == SettingsFileCondition::full ? QStringLiteral("The camera could not be saved: the disk is full.")
                  : condition == SettingsFileCondition::readOnly
                      ? QStringLiteral("The camera could not be saved: Orlentis is not allowed to write the settings file.")
                      : QStringLiteral("The camera could not be saved: the settings file is damaged."));
        EXPECT_FALSE(added.error().sentence(QStringLiteral("The camera")).contains(QStringLiteral("Orlentis.space.")));
    }
    if (condition == SettingsFileCondition::full) {
        // Space is freed: the next change is saved alone, without the one that failed.
        app.db->limitPageCount(1 << 30);
        ASSERT_TRUE(finished(app.catalog->upsert(rtspCamera(QStringLiteral("Other Cam")))));
        QStringList expected = saved;
        expected.append(QStringLiteral("Other Cam"));
        expected.sort();
        QStringList stored = names(SpaceStore{app.store, kCatalogSpace}.arrayValueSynchronously(
            LibraryKeys::cameraRecords(), SpaceTier::shared));
        stored.sort();
        EXPECT_EQ(stored, expected) << "the failed change is not saved later with another";
    }

    // Quit.
    app.store->settleIntoFile();
    if (unreadable || condition == SettingsFileCondition::readOnly) {
        EXPECT_EQ(fileBytes(path), before) << "quitting leaves the file as it is";
    }
    app = {};
    readOnly.reset();
}

INSTANTIATE_TEST_SUITE_P(Conditions, OfflineDefaultsStoreFile, ::testing::ValuesIn(kAllSettingsFileConditions),
                         [](const auto& info) { return std::string(conditionName(info.param)); });
