// The settings store on a real SQLite file that a full disk, damage or its mode made unusable:
// what a launch reads, what a save leaves in memory and on disk, and what a quit does.

#include "CameraPersistence/CameraAutomationCatalog.h"
#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/LibraryFolderCatalog.h"
#include "CameraPersistence/LibraryKeys.h"

#include "CatalogTestSupport.h"
#include "NimbraCore/UuidText.h"
#include "Support/SettingsFileConditions.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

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
    // Damaged files are read as far as they can be, copied first, and go on in a new file that saves.
    const bool mended = condition == SettingsFileCondition::truncated || condition == SettingsFileCondition::garbageHeader
        || condition == SettingsFileCondition::garbagePage;

    // Launch.
    Opened app = launch(path);
    if (condition == SettingsFileCondition::full)
        fillToLimit(*app.db);
    const QString quarantinePrefix = OfflineDefaultsStore::quarantinePrefix + QStringLiteral("space.")
        + kCatalogSpace.rawValue + QStringLiteral(".camera.records.v1.");
    if (mended) {
        ASSERT_TRUE(app.db);
        const auto copy = app.store->damagedCopy();
        ASSERT_TRUE(copy) << "a copy is kept of a file that fails its integrity check";
        EXPECT_EQ(QFileInfo(*copy).absolutePath(), QFileInfo(path).absolutePath());
        EXPECT_TRUE(QFileInfo(*copy).fileName().startsWith(QStringLiteral("defaults.sqlite.damaged-")
                                                           + QDate::currentDate().toString(Qt::ISODate)));
        EXPECT_EQ(fileBytes(*copy), before) << "the copy is the file as it was before anything wrote to it";
        EXPECT_EQ(QFileInfo(*copy).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        const QString cameraList = QStringLiteral("Orlentis.space.") + kCatalogSpace.rawValue + QStringLiteral(".camera.records.v1");
        if (condition == SettingsFileCondition::garbagePage) {
            // The list's last page was written over: the part before it is carried, and the cameras
            // it holds whole are kept; the last ones, whose records were on that page, are not.
            EXPECT_EQ(app.db->unreadable().partial, QStringList{cameraList});
            EXPECT_GT(app.catalog->cameras().size(), kSeededCameras / 2);
            EXPECT_LT(app.catalog->cameras().size(), kSeededCameras);
            EXPECT_FALSE(names(app.catalog->cameras()).contains(kMarkerName));
        }
        if (condition == SettingsFileCondition::garbageHeader) {
            EXPECT_TRUE(app.db->unreadable().noneRead) << "a file of which nothing can be read starts new settings";
            EXPECT_TRUE(app.catalog->cameras().isEmpty());
        }
        // The damaged text of a list carried in part is set aside once.
        const qsizetype setAside = app.store->keys(quarantinePrefix).size();
        EXPECT_EQ(setAside, app.db->unreadable().partial.isEmpty() ? 0 : 1);
        // Launched again, the file goes on sound: no other copy, nothing more set aside.
        app = {};
        app = launch(path);
        EXPECT_FALSE(app.store->damagedCopy());
        EXPECT_FALSE(app.store->valueDamage());
        EXPECT_EQ(app.store->keys(quarantinePrefix).size(), setAside);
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
    if (mended) {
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
    if (condition == SettingsFileCondition::readOnly) {
        EXPECT_EQ(fileBytes(path), before) << "quitting leaves the file as it is";
    }
    app = {};
    readOnly.reset();
}

INSTANTIATE_TEST_SUITE_P(Conditions, OfflineDefaultsStoreFile, ::testing::ValuesIn(kAllSettingsFileConditions),
                         [](const auto& info) { return std::string(conditionName(info.param)); });

// Bytes written over inside the camera list's text on a page whose structure holds: SQLite reads the
// value without complaint and it is no longer JSON. The first launch keeps the cameras whose own
// text is whole, keeps a copy of the file and says what was left out; the list goes on mended, so
// the launches after it find nothing to say and the camera added after the damage is kept.
TEST(OfflineDefaultsStoreFile, BytesWrittenOverInsideTheCameraListCostOnlyTheCamerasTheyTouch)
{
    constexpr int kCameras = 40;
    const struct {
        const char* name;
        const char* marker; // where the damaged bytes begin
        int size;
    } cases[] = {
        {"64 bytes inside one camera", "Camera 20", 64},
        {"64 bytes across two cameras", "qqqqqqqqqq", 64},
        {"the last camera's end", "Camera 39", 1},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = temporaryHome() + QStringLiteral("/value-damage-%1").arg(++number);
        const QString path = folder + QStringLiteral("/defaults.sqlite");
        {
            Opened earlier = launch(path);
            ASSERT_TRUE(earlier.db);
            for (int index = 0; index < kCameras; ++index)
                ASSERT_TRUE(finished(earlier.catalog->upsert(rtspCamera(QStringLiteral("Camera %1").arg(index, 2, 10, QLatin1Char('0')),
                                                                        QStringLiteral("rtsp://127.0.0.1/") + QString(200, index == 10 ? u'q' : u'p')))));
            earlier.store->settleIntoFile();
        }
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            const QByteArray bytes = file.readAll();
            const qsizetype at = bytes.indexOf(c.marker);
            ASSERT_GT(at, 0);
            // The last camera's end: its closing brace and the list's, so that the text stops short.
            // Across two cameras: from the end of camera 10's address on into what follows it.
            const qsizetype from = c.size == 1 ? bytes.indexOf("}]", at)
                : c.marker[0] == 'q'           ? bytes.indexOf(QByteArray(200, 'q')) + 192
                                               : at;
            ASSERT_TRUE(file.seek(from));
            ASSERT_EQ(file.write(QByteArray(c.size == 1 ? 2 : c.size, char(0xA5))), c.size == 1 ? 2 : c.size);
        }
        qsizetype kept = 0;
        for (int run = 1; run <= 3; ++run) {
            SCOPED_TRACE(run);
            Opened app = launch(path);
            ASSERT_TRUE(app.db);
            const auto damage = app.store->valueDamage();
            if (run == 1) {
                ASSERT_TRUE(damage) << "the damaged value is said";
                EXPECT_TRUE(fileBytes(damage->copy).contains(QByteArray(c.size == 1 ? 2 : c.size, char(0xA5))))
                    << "the copy holds the damaged bytes";
                ASSERT_EQ(damage->values.size(), 1);
                EXPECT_TRUE(damage->values[0].key.endsWith(QStringLiteral(".camera.records.v1")));
                kept = app.catalog->cameras().size();
                EXPECT_EQ(damage->values[0].kept, kept);
                EXPECT_GE(kept, kCameras - 2) << "a few bad bytes cost the cameras they touch, no more";
                EXPECT_LT(kept, kCameras);
                ASSERT_TRUE(finished(app.catalog->upsert(rtspCamera(QStringLiteral("Added After")))));
            } else {
                EXPECT_FALSE(damage) << "the mended list reads whole";
                EXPECT_EQ(app.catalog->cameras().size(), kept + 1);
                EXPECT_TRUE(names(app.catalog->cameras()).contains(QStringLiteral("Added After")));
            }
            app.store->settleIntoFile();
            EXPECT_EQ(QDir(folder).entryList({QStringLiteral("defaults.sqlite.damaged-*")}, QDir::Files).size(), 1);
        }
    }
}

// A damaged camera list said against what the rest of the file names: each camera's own rows and
// the group showing them count the list the damage cut short ("18 of 40"), no total is made up
// where nothing else names a camera, and a list whose row went with rows whose keys could not be
// read is named as lost where the cameras' own rows show it. Whatever names a lost camera stays
// through the next save: those rows are part of the copy a person may mend from.
TEST(OfflineDefaultsStoreFile, ADamagedCameraListIsCountedAgainstTheCamerasTheFileStillNames)
{
    constexpr int kCameras = 40;
    enum class Damage { middleOverflowPage, listStart, cameraListLeaf };
    const struct {
        const char* name;
        Damage damage;
        bool evidence; // each camera has rows of its own and a group shows them all
        bool firstUnnamed = false; // but the first camera (kept), which has no rows and is in no group
    } cases[] = {
        {"middle overflow page, cameras named elsewhere", Damage::middleOverflowPage, true},
        // Rows that miss a camera the list still holds may miss lost ones too: no total is given.
        {"middle overflow page, a kept camera named nowhere else", Damage::middleOverflowPage, true, true},
        {"middle overflow page, nothing else names a camera", Damage::middleOverflowPage, false},
        {"the list's first bytes, the first camera's with them", Damage::listStart, true},
        {"leaf of the camera list's row, cameras named elsewhere", Damage::cameraListLeaf, true},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = temporaryHome() + QStringLiteral("/named-elsewhere-%1").arg(++number);
        const QString path = folder + QStringLiteral("/defaults.sqlite");
        {
            Opened earlier = launch(path);
            ASSERT_TRUE(earlier.db);
            QList<CameraGroupEntry> entries;
            for (int index = 0; index < kCameras; ++index) {
                const CameraRecord camera = rtspCamera(QStringLiteral("Camera %1").arg(index, 2, 10, QLatin1Char('0')),
                                                       QStringLiteral("rtsp://127.0.0.1/") + QString(200, u'p'));
                ASSERT_TRUE(finished(earlier.catalog->upsert(camera)));
                if (c.firstUnnamed && index == 0)
                    continue;
                entries.append(CameraGroupEntry::make(QUuid::createUuid(), camera.id));
                if (c.evidence) {
                    ASSERT_TRUE(earlier.store->setSynchronously(0.5, LibraryKeys::audioVolume(camera.id)));
                    ASSERT_TRUE(earlier.store->setSynchronously(true, LibraryKeys::audioHistogramEnabled(camera.id)));
                    ASSERT_TRUE(earlier.store->setSynchronously(true, LibraryKeys::ptzEnabled(camera.id)));
                }
            }
            if (c.evidence) {
                CameraGroupCatalog groups{SpaceStore{earlier.store, kCatalogSpace}, nullptr, nimbra::WallClock::system()};
                ASSERT_TRUE(finished(groups.upsert(
                    CameraGroupRecord::make(QUuid::createUuid(), "All", CameraGroupLayoutMode::automatic, 1, entries, at(1), at(1)))));
            }
            earlier.store->settleIntoFile();
        }
        if (c.damage == Damage::listStart) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            const QByteArray bytes = file.readAll();
            const qsizetype at = bytes.lastIndexOf('[', bytes.indexOf("\"endpoint\":\"rtsp:"));
            ASSERT_GT(at, 0);
            ASSERT_TRUE(file.seek(at));
            ASSERT_EQ(file.write(QByteArray(8, char(0xA5))), 8);
        } else {
            const int page = c.damage == Damage::middleOverflowPage ? pageHolding(path, "Camera 20")
                                                                    : pageHolding(path, "camera.records.v1");
            ASSERT_TRUE(damagePage(path, page));
        }

        Opened app = launch(path);
        ASSERT_TRUE(app.db);
        const qsizetype kept = app.catalog->cameras().size();
        EXPECT_LT(kept, kCameras);
        if (c.damage == Damage::listStart) {
            // The bytes cost the first camera: the records after it are read from the first one that
            // stands in the list itself.
            const auto damage = app.store->valueDamage();
            ASSERT_TRUE(damage);
            ASSERT_EQ(damage->values.size(), 1);
            EXPECT_EQ(kept, kCameras - 1);
            EXPECT_EQ(damage->values[0].kept, kCameras - 1);
            EXPECT_EQ(damage->values[0].total, kCameras) << "how many the file names";
        } else if (c.damage == Damage::middleOverflowPage) {
            const auto damage = app.store->valueDamage();
            ASSERT_TRUE(damage);
            ASSERT_EQ(damage->values.size(), 1);
            EXPECT_GT(kept, 0) << "the cameras before the damaged page are kept";
            EXPECT_EQ(damage->values[0].kept, kept);
            EXPECT_EQ(damage->values[0].total, c.evidence && !c.firstUnnamed ? std::optional<qsizetype>(kCameras) : std::nullopt);
            EXPECT_TRUE(app.store->lostLists().isEmpty());
        } else {
            EXPECT_TRUE(app.db->unreadable().unnamedRows);
            // The leaf held every row of the Space too: the list is named without one.
            const QStringList lost = app.store->lostLists();
            EXPECT_TRUE(std::any_of(lost.cbegin(), lost.cend(), [](const QString& key) { return key.endsWith(QStringLiteral(".camera.records.v1")); }))
                << lost.join(u' ').toStdString();
        }

        // A camera saved after the damage leaves every row that names a lost one in place.
        const QStringList ownRows = app.store->keys(QStringLiteral("Orlentis.camera."));
        const auto group = app.store->rawData(QStringLiteral("Orlentis.space.") + kCatalogSpace.rawValue + QStringLiteral(".camera.groups.v1"));
        if (c.evidence) {
            EXPECT_GE(ownRows.size(), c.firstUnnamed ? kCameras - 1 : kCameras) << "the damage cost at most a leaf of them";
        }
        ASSERT_TRUE(finished(app.catalog->upsert(rtspCamera(QStringLiteral("Added After")))));
        app.store->settleIntoFile();
        app = {};
        Opened again = launch(path);
        EXPECT_EQ(again.store->keys(QStringLiteral("Orlentis.camera.")), ownRows);
        EXPECT_EQ(again.store->rawData(QStringLiteral("Orlentis.space.") + kCatalogSpace.rawValue + QStringLiteral(".camera.groups.v1")), group);
        EXPECT_FALSE(again.store->valueDamage());
        EXPECT_TRUE(again.store->lostLists().isEmpty());
        EXPECT_EQ(again.catalog->cameras().size(), kept + 1);
    }
}

// A group list whose first group is written over where it starts: the groups after it are kept, and
// what goes back in the list's place is groups only, never the entries of the damaged group (which
// read as objects of their own), so the next launch reads the same groups whole.
TEST(OfflineDefaultsStoreFile, ADamagedFirstGroupLeavesTheOtherGroupsAndNoneOfItsEntries)
{
    const struct {
        const char* name;
        const char* marker; // the damaged bytes begin at its first place in the stored list
        qsizetype backFromMarker;
    } cases[] = {
        {"the list's opening", "[{\"createdAt\"", 0},
        {"inside the first group, before its entries", "\"entries\":[", 6},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = temporaryHome() + QStringLiteral("/first-group-%1/defaults.sqlite").arg(++number);
        const QString key = QStringLiteral("Orlentis.space.") + kCatalogSpace.rawValue + QStringLiteral(".camera.groups.v1");
        {
            Opened earlier = launch(path);
            ASSERT_TRUE(earlier.db);
            CameraGroupCatalog groups{SpaceStore{earlier.store, kCatalogSpace}, nullptr, nimbra::WallClock::system()};
            for (const char* name : {"First", "Second"}) {
                QList<CameraGroupEntry> entries;
                for (int index = 0; index < 37; ++index)
                    entries.append(CameraGroupEntry::make(QUuid::createUuid(), QUuid::createUuid()));
                ASSERT_TRUE(finished(groups.upsert(
                    CameraGroupRecord::make(QUuid::createUuid(), name, CameraGroupLayoutMode::automatic, 1, entries, at(1), at(1)))));
            }
            earlier.store->settleIntoFile();
        }
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            const qsizetype at = file.readAll().indexOf(c.marker) - c.backFromMarker;
            ASSERT_GT(at, 0);
            ASSERT_TRUE(file.seek(at));
            ASSERT_EQ(file.write(QByteArray(8, char(0xA5))), 8);
        }
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            Opened app = launch(path);
            ASSERT_TRUE(app.db);
            CameraGroupCatalog groups{SpaceStore{app.store, kCatalogSpace}, nullptr, nimbra::WallClock::system()};
            ASSERT_EQ(groups.groups().size(), 1);
            EXPECT_EQ(groups.groups().first().name, QStringLiteral("Second"));
            EXPECT_EQ(groups.groups().first().entries.size(), 37);
            EXPECT_EQ(bool(app.store->valueDamage()), run == 1);
            const auto stored = app.store->rawData(key);
            ASSERT_TRUE(stored);
            const QJsonDocument document = QJsonDocument::fromJson(*stored);
            ASSERT_TRUE(document.isArray()) << "the list goes on whole";
            EXPECT_EQ(document.array().size(), 1) << stored->left(200).toStdString();
            app.store->settleIntoFile();
        }
    }
}

// Bytes written over inside one automation or one folder's record, or inside one placement of a
// camera in a folder: the automations and the folders are read record by record, so the bytes
// cost what they touch (a rule, a folder, a placement and at most the one it is paired with), and
// what is read goes on in their place for the launches after.
TEST(OfflineDefaultsStoreFile, BytesInOneAutomationOrFolderRecordCostOnlyThatRecord)
{
    constexpr int kRules = 6;
    constexpr int kFolders = 3;
    constexpr int kPlaced = 10;
    const struct {
        const char* name;
        const char* marker; // the bytes are written over from its first place on
        int rules;
        int folders;
        int placedAtLeast; // the placements of a lost folder stay, and the folder view passes them
        int placedAtMost;
    } cases[] = {
        {"inside one rule", "Rule 03", kRules - 1, kFolders, kPlaced, kPlaced},
        {"inside one folder", "Folder 1", kRules, kFolders - 1, kPlaced, kPlaced},
        {"inside one placement", "placement", kRules, kFolders, kPlaced - 2, kPlaced - 1},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = temporaryHome() + QStringLiteral("/documents-%1/defaults.sqlite").arg(++number);
        QList<QUuid> placed;
        {
            Opened earlier = launch(path);
            ASSERT_TRUE(earlier.db);
            CameraAutomationCatalog automation(SpaceStore{earlier.store, kCatalogSpace});
            for (int index = 0; index < kRules; ++index) {
                ASSERT_TRUE(automation.upsertRule(CameraEventRule(QUuid::createUuid(), QUuid::createUuid(), QStringLiteral("motion"),
                                                                  QStringLiteral("Rule %1").arg(index, 2, 10, QLatin1Char('0')))));
            }
            LibraryFolderCatalog folders(SpaceStore{earlier.store, kCatalogSpace});
            QList<QUuid> folderIDs;
            for (int index = 0; index < kFolders; ++index) {
                const auto made = folders.create(QStringLiteral("Folder %1").arg(index), LibraryItemKind::cameras, std::nullopt);
                ASSERT_TRUE(made);
                folderIDs.append(made->id);
            }
            for (int index = 0; index < kPlaced; ++index) {
                placed.append(QUuid::createUuid());
                ASSERT_TRUE(folders.move({placed.last()}, LibraryItemKind::cameras, folderIDs[index % kFolders]));
            }
            earlier.store->settleIntoFile();
        }
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            const QByteArray bytes = file.readAll();
            // A placement: the fourth camera's identifier in the folders' list of placements.
            std::vector<QUuid> sorted(placed.cbegin(), placed.cend());
            std::sort(sorted.begin(), sorted.end());
            const QByteArray marker = qstrcmp(c.marker, "placement") == 0 ? nimbra::uuidText(sorted[3]).toUtf8().mid(4) : QByteArray(c.marker);
            const qsizetype at = bytes.indexOf(marker);
            ASSERT_GT(at, 0) << marker.toStdString();
            ASSERT_TRUE(file.seek(at));
            ASSERT_EQ(file.write(QByteArray(8, char(0xA5))), 8);
        }
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            Opened app = launch(path);
            ASSERT_TRUE(app.db);
            CameraAutomationCatalog automation(SpaceStore{app.store, kCatalogSpace});
            LibraryFolderCatalog folders(SpaceStore{app.store, kCatalogSpace});
            EXPECT_EQ(automation.rules().size(), c.rules);
            EXPECT_EQ(folders.folders().size(), c.folders);
            EXPECT_GE(folders.state().cameras.size(), c.placedAtLeast);
            EXPECT_LE(folders.state().cameras.size(), c.placedAtMost);
            for (auto it = folders.state().cameras.cbegin(); it != folders.state().cameras.cend(); ++it) {
                EXPECT_TRUE(placed.contains(it.key()) && (folders.folder(it.value()) || c.folders < kFolders))
                    << "each placement kept is one that was made";
            }
            const auto damage = app.store->valueDamage();
            EXPECT_EQ(bool(damage), run == 1) << "said once, and mended";
            app.store->settleIntoFile();
        }
    }
}
