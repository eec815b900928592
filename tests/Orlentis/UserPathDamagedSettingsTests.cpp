// The application as it ships on a settings file with one damaged page: the first launch says what
// could not be read, a camera added in the editor after it is saved, and the launches after it find
// a sound file, with no alert and no other copy.

#include "UserPathSupport.h"

#include "UserPathAutomation.h"

#include "CameraPersistence/CameraAutomationCatalog.h"
#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "CameraPersistence/LibraryFolderCatalog.h"
#include "CameraPersistence/LibraryKeys.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "Platform/DefaultsDatabase.h"
#include "Platform/DefaultsLastGoodCopy.h"
#include "Support/SettingsFileConditions.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>

#include <algorithm>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

constexpr int kCamerasOfTheDamagedProfile = 24;
// A library as a person's grows: 40 cameras, each with rows of its own, a group showing them all,
// a folder holding ten of them and the group, and an automation monitoring two.
constexpr int kCamerasOfTheFullLibrary = 40;
const QString kGroupName = QStringLiteral("All");
const QString kFolderName = QStringLiteral("Front");
const QString kRuleName = QStringLiteral("Motion at the door");
const QString kSavedName = QStringLiteral("Saved After Damage");

// The pages of the closed settings file that SQLite's page statistics list for `sql`, in order.
QList<int> pagesOf(const QString& path, const char* sql)
{
    QList<int> pages;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                pages.append(sqlite3_column_int(statement, 0));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return pages;
}

QString integrityOf(const QString& path)
{
    sqlite3* db = nullptr;
    QString result = QStringLiteral("not opened");
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        else
            result = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return result;
}

struct DamageKind {
    const char* name;
    // Damages the settled file the seed left.
    bool (*damage)(const QString& path);
    // What the first launch's alert says of what could not be read.
    const char* said;
    // How many cameras the first launch shows; -1 when the damage decides.
    int cameras = -1;
    bool fullLibrary = false;
    // What the first launch's alert must not say.
    const char* notSaid = nullptr;
    // The alert's title: only another file's log beside a sound file is not said as damage.
    const char* title = "Your Settings File Is Damaged";
};

void seedFullLibrary(UserPathApp& shell)
{
    QList<CameraGroupEntry> entries;
    QSet<QUuid> foldered;
    const auto store = OfflineDefaultsStore::shared();
    for (int index = 0; index < kCamerasOfTheFullLibrary; ++index) {
        const CameraRecord camera = rtspCamera(QStringLiteral("Camera %1").arg(index, 2, 10, QLatin1Char('0')),
                                               QStringLiteral("rtsp://127.0.0.1/") + QString(300, u'p'));
        ASSERT_TRUE(finished(shell.app().cameraCatalog().upsert(camera)));
        ASSERT_TRUE(store->setSynchronously(0.5, LibraryKeys::audioVolume(camera.id)));
        ASSERT_TRUE(store->setSynchronously(true, LibraryKeys::audioHistogramEnabled(camera.id)));
        ASSERT_TRUE(store->setSynchronously(true, LibraryKeys::ptzEnabled(camera.id)));
        entries.append(CameraGroupEntry::make(QUuid::createUuid(), camera.id));
        if (index < 10)
            foldered.insert(camera.id);
    }
    const QUuid groupID = QUuid::createUuid();
    ASSERT_TRUE(finished(shell.app().groupCatalog().upsert(
        CameraGroupRecord::make(groupID, kGroupName, CameraGroupLayoutMode::automatic, 1, entries, at(1), at(1)))));
    const auto folder = shell.app().folderCatalog().create(kFolderName, LibraryItemKind::cameras, std::nullopt);
    ASSERT_TRUE(folder);
    ASSERT_TRUE(shell.app().folderCatalog().move(foldered, LibraryItemKind::cameras, folder->id));
    CameraAutomationCatalog& automation = shell.app().automationCatalog();
    ASSERT_TRUE(automation.upsertRule(CameraEventRule(QUuid::createUuid(), entries[0].cameraID, motionTypeID(), kRuleName)));
    for (int index : {0, 1})
        ASSERT_TRUE(automation.setMonitoring(entries[index].cameraID, true));
}

// The overflow pages of the camera list, in chain order: it is the longest value, so its chain is
// the longest (page statistics name an overflow page by its cell's path, "+", and its place).
QList<int> cameraListChain(const QString& path)
{
    QMap<QByteArray, QList<int>> chains;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT pageno, path FROM dbstat WHERE name = 'defaults' AND pagetype = 'overflow' ORDER BY path", -1,
                               &statement, nullptr)
            == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                const QByteArray where(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
                chains[where.left(where.indexOf('+'))].append(sqlite3_column_int(statement, 0));
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    QList<int> longest;
    for (const QList<int>& chain : std::as_const(chains)) {
        if (chain.size() > longest.size())
            longest = chain;
    }
    return longest;
}

void damagedSettingsCase(const DamageKind& kind)
{
    if (!userPathProcess())
        return;
    const QString path = DefaultsDatabase::standardPath();
    if (userPathPhase() == u"seed") {
        // A library of an earlier run, saved by the application and settled at its quit. Long
        // addresses make the camera list a value of several overflow pages.
        UserPathApp shell;
        if (kind.fullLibrary) {
            ASSERT_NO_FATAL_FAILURE(seedFullLibrary(shell));
            pressCtrlQ(&shell.window());
            ASSERT_TRUE(waitUntil([&] { return shell.terminationAllowed(); }, 20000));
            return;
        }
        for (int index = 0; index < kCamerasOfTheDamagedProfile; ++index) {
            ASSERT_TRUE(finished(shell.app().cameraCatalog().upsert(
                rtspCamera(QStringLiteral("Camera %1").arg(index, 2, 10, QLatin1Char('0')), QStringLiteral("rtsp://127.0.0.1/") + QString(300, u'p')))));
        }
        pressCtrlQ(&shell.window());
        ASSERT_TRUE(waitUntil([&] { return shell.terminationAllowed(); }, 20000));
        return;
    }
    if (userPathPhase() == u"first") {
        UserPathApp shell;
        auto* alert = qobject_cast<QMessageBox*>(UserPathApp::waitFor(QStringLiteral("settings-store-alert")));
        ASSERT_TRUE(alert) << "the person is told at launch";
        EXPECT_EQ(alert->text(), QString::fromUtf8(kind.title));
        const QString said = alert->informativeText();
        EXPECT_TRUE(said.contains(path + QStringLiteral(".damaged-"))) << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromUtf8(kind.said))) << said.toStdString();
        if (kind.notSaid) {
            EXPECT_FALSE(said.contains(QString::fromUtf8(kind.notSaid))) << said.toStdString();
        }
        if (kind.fullLibrary) {
            // Whatever Space the damage left, the group and the automation show in it.
            const auto& groups = shell.app().groupCatalog().groups();
            EXPECT_TRUE(std::any_of(groups.cbegin(), groups.cend(), [](const CameraGroupRecord& group) { return group.name == kGroupName; }));
            const auto& rules = shell.app().automationCatalog().rules();
            EXPECT_TRUE(std::any_of(rules.cbegin(), rules.cend(), [](const CameraEventRule& rule) { return rule.name == kRuleName; }));
        }
        shell.screenshot(QStringLiteral("damaged-settings-") + QString::fromLatin1(kind.name) + QStringLiteral("-alert"));
        ASSERT_TRUE(shell.click(alert->defaultButton()));
        ASSERT_TRUE(waitUntil([] { return !UserPathApp::find(QStringLiteral("settings-store-alert")); }));

        // A camera added in the editor is saved: the file takes writes again.
        const qsizetype before = shell.app().cameraCatalog().cameras().size();
        if (kind.cameras >= 0) {
            EXPECT_EQ(before, kind.cameras);
        }
        ASSERT_TRUE(shell.add(UserPathApp::AddItem::camera));
        ASSERT_TRUE(shell.click(QStringLiteral("connectionKind.rtsp")));
        ASSERT_TRUE(shell.type(QStringLiteral("camera.endpoint"), QStringLiteral("rtsp://127.0.0.1:9/after")));
        ASSERT_TRUE(shell.type(QStringLiteral("camera.name"), kSavedName));
        ASSERT_TRUE(shell.click(QStringLiteral("camera.save"), nullptr, 30000));
        EXPECT_TRUE(waitUntil([&] { return shell.app().cameraCatalog().cameras().size() == before + 1; }, 20000))
            << "the camera is saved";
        EXPECT_TRUE(waitUntil([] { return !UserPathApp::find(QStringLiteral("camera.save")); }, 20000)) << "the editor closes on its save";
        EXPECT_FALSE(UserPathApp::find(QStringLiteral("camera.saveError")));
        shell.screenshot(QStringLiteral("damaged-settings-") + QString::fromLatin1(kind.name) + QStringLiteral("-saved"));
        pressCtrlQ(&shell.window());
        EXPECT_TRUE(waitUntil([&] { return shell.terminationAllowed(); }, 20000)) << "Ctrl+Q quits";
        return;
    }
    if (userPathPhase() == u"again") {
        UserPathApp shell;
        EXPECT_TRUE(waitUntil([&] { return shell.window().isVisible(); }));
        EXPECT_FALSE(shell.app().store().damagedCopy()) << "the file goes on sound";
        EXPECT_FALSE(UserPathApp::find(QStringLiteral("settings-store-alert")));
        bool saved = false;
        for (const CameraRecord& camera : shell.app().cameraCatalog().cameras())
            saved = saved || camera.name == kSavedName;
        EXPECT_TRUE(saved) << "the camera saved after the damage is there";
        pressCtrlQ(&shell.window());
        EXPECT_TRUE(waitUntil([&] { return shell.terminationAllowed(); }, 20000));
        return;
    }

    ASSERT_TRUE(runUserPathPhase(QStringLiteral("seed")));
    // The reader of damaged pages where no last good copy reaches (that of the seed's first launch).
    ASSERT_TRUE(QFile::remove(DefaultsLastGoodCopy::pathFor(path)));
    ASSERT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    ASSERT_TRUE(kind.damage(path));
    QString output;
    EXPECT_TRUE(runUserPathPhase(QStringLiteral("first"), {}, 180000, &output)) << output.toStdString();
    EXPECT_EQ(integrityOf(path), QStringLiteral("ok"));
    for (int launch = 0; launch < 2; ++launch)
        EXPECT_TRUE(runUserPathPhase(QStringLiteral("again"), {}, 180000, &output)) << output.toStdString();
    EXPECT_EQ(integrityOf(path), QStringLiteral("ok"));
    const QFileInfo file(path);
    // A copy kept with its log is two files, or three with the record of the log's owner.
    const QStringList copies = QDir(file.absolutePath()).entryList({file.fileName() + QStringLiteral(".damaged-*")}, QDir::Files);
    EXPECT_EQ(std::count_if(copies.cbegin(), copies.cend(),
                            [](const QString& name) {
                                return !name.endsWith(QStringLiteral("-wal")) && !name.endsWith(QStringLiteral("-log-owner"));
                            }),
              1)
        << "one copy of one damage";
}

} // namespace

// The cameras' own rows, the group and the folder name all 40: the alert says how many of them the
// readable part of the list still holds.
TEST(UserPath, AMiddleOverflowPageOfTheCameraListIsCopiedSaidAndTheFileTakesSavesAgain)
{
    damagedSettingsCase({"middle-overflow", [](const QString& path) {
                             const QList<int> chain = cameraListChain(path);
                             return chain.size() >= 3 && damagePage(path, chain[chain.size() / 2]);
                         },
                         " of 40 cameras could still be read and are kept)", -1, true, "What could not be read is left out"});
}

// The leaf holding the list of Spaces: the Space is made again from its own settings, its group
// and automation show in it, and the alert names the list as lost rather than "some settings".
TEST(UserPath, TheLeafHoldingTheListOfSpacesIsSaidAsTheSpacesAndTheSpaceIsMadeAgain)
{
    damagedSettingsCase({"spaces-leaf", [](const QString& path) { return damagePage(path, pageHolding(path, "Orlentis.spaces.v1")); },
                         "the list of Spaces", -1, true, "Everything else is kept"});
}

// The leaf holding the library folders, with no copy to give them back: the folders' place lies
// between the keys of the pages above and beside it, so they are said as lost by name.
TEST(UserPath, TheLeafHoldingTheLibraryFoldersIsSaidAsTheFoldersWhereNoCopyReaches)
{
    damagedSettingsCase({"folders-leaf", [](const QString& path) { return damagePage(path, pageHolding(path, ".library.folders.v1")); },
                         "the library folders and some more settings, whose names could not be read either.", -1, true,
                         "Everything else is kept"});
}

TEST(UserPath, ADamagedLeafPageOfTheSettingsTableIsCopiedSaidAndTheFileTakesSavesAgain)
{
    damagedSettingsCase({"leaf", [](const QString& path) {
                             const QList<int> leaves = pagesOf(path, "SELECT pageno FROM dbstat WHERE name = 'defaults' AND pagetype = 'leaf'");
                             return !leaves.isEmpty() && damagePage(path, leaves.first());
                         },
                         "None of the settings in it could be read"});
}

// 64 bytes inside the camera list's text on a page whose structure holds: SQLite reads the value
// without complaint, and only the cameras those bytes touch are lost.
TEST(UserPath, BytesWrittenOverInsideTheCameraListCostOnlyTheCamerasTheyTouch)
{
    damagedSettingsCase({"inside-camera-list", [](const QString& path) {
                             QFile file(path);
                             if (!file.open(QIODevice::ReadWrite))
                                 return false;
                             const qsizetype at = file.readAll().indexOf("Camera 12");
                             return at > 0 && file.seek(at) && file.write(QByteArray(64, char(0xA5))) == 64;
                         },
                         "Damaged bytes inside the settings file are left out: part of the camera list (the "});
}

// The log of another settings file beside a backup put back: not applied, kept with the copy, and
// the library is the file's own.
TEST(UserPath, ALogOfAnotherSettingsFileIsLeftOutAndTheLibraryIsTheFilesOwn)
{
    damagedSettingsCase({"foreign-log", [](const QString& path) {
                             const QString other = QFileInfo(path).absolutePath() + QStringLiteral("/other.sqlite");
                             sqlite3* db = nullptr;
                             bool made = sqlite3_open_v2(QFile::encodeName(other).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK
                                 && sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                                                     "CREATE TABLE defaults (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value BLOB NOT NULL) WITHOUT ROWID;"
                                                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12) "
                                                     "INSERT INTO defaults SELECT 'Orlentis.other.' || i, 0, randomblob(400) FROM n;",
                                                 nullptr, nullptr, nullptr) == SQLITE_OK;
                             made = made && QFile::copy(other + QStringLiteral("-wal"), path + QStringLiteral("-wal"));
                             sqlite3_close(db);
                             QFile::remove(other);
                             return made;
                         },
                         "belongs to another settings file, so it is left out", kCamerasOfTheDamagedProfile, false, nullptr,
                         "A Log of Another Settings File Was Left Out"});
}

// A backup of the settings file copied while the application ran (its header still in WAL mode)
// put back after a later run was killed: the later run's log, which empties the camera list, stays
// beside it. It is not applied, it is kept with the copy, and the library is the backup's own.
TEST(UserPath, ALogLeftBesideASettingsFilePutBackInWalModeIsLeftOut)
{
    damagedSettingsCase({"log-beside-backup", [](const QString& path) {
                             const QStringList sides{QString(), QStringLiteral("-wal"), QStringLiteral("-log-owner")};
                             const QString backup = path + QStringLiteral(".backup");
                             const QString killed = path + QStringLiteral(".killed");
                             const auto copy = [&](const QString& from, const QString& to, const QStringList& which) {
                                 for (const QString& side : which) {
                                     QFile::remove(to + side);
                                     if (QFileInfo::exists(from + side) && !QFile::copy(from + side, to + side))
                                         return false;
                                 }
                                 return true;
                             };
                             {
                                 auto db = DefaultsDatabase::openChecked(path);
                                 if (!db || !copy(path, backup, {QString()}))
                                     return false;
                             }
                             {
                                 auto db = DefaultsDatabase::openChecked(path);
                                 if (!db)
                                     return false;
                                 for (const QString& key : (*db)->keys().value_or(QStringList())) {
                                     if (key.endsWith(QStringLiteral(".camera.records.v1"))
                                         && !(*db)->setValue(key, DefaultsDatabase::Value::fromData("[]")))
                                         return false;
                                 }
                                 if (!copy(path, killed, sides))
                                     return false;
                             }
                             const bool made = copy(killed, path, sides) && QFileInfo(path + QStringLiteral("-wal")).size() > 0
                                 && copy(backup, path, {QString()}) && fileBytes(path).mid(18, 2) == QByteArray("\x02\x02");
                             for (const QString& side : sides) {
                                 QFile::remove(backup + side);
                                 QFile::remove(killed + side);
                             }
                             return made;
                         },
                         "belongs to another settings file, so it is left out", kCamerasOfTheDamagedProfile, false, nullptr,
                         "A Log of Another Settings File Was Left Out"});
}

namespace {

// The stored bytes of the first key ending with `keyEnd` in the closed settings file.
QByteArray storedValue(const QString& path, const char* keyEnd)
{
    QByteArray value;
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, "SELECT value FROM defaults WHERE key LIKE '%' || ?1", -1, &statement, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(statement, 1, keyEnd, -1, SQLITE_STATIC);
        if (sqlite3_step(statement) == SQLITE_ROW)
            value = QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, 0)), sqlite3_column_bytes(statement, 0));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

// Writes 8 bytes over the value under `keyEnd` where it holds `near` (its start when empty), in
// place in the file: the page around them still reads sound.
bool writeOverValue(const QString& path, const char* keyEnd, const QByteArray& near)
{
    const QByteArray value = storedValue(path, keyEnd);
    const qsizetype in = near.isEmpty() ? 0 : value.indexOf(near);
    const QByteArray stretch = value.mid(in, 24);
    QFile file(path);
    if (in < 0 || stretch.size() < 24 || !file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray bytes = file.readAll();
    const qsizetype at = bytes.indexOf(stretch);
    return at > 0 && bytes.indexOf(stretch, at + 1) < 0 && file.seek(at) && file.write(QByteArray(8, char(0xA5))) == 8;
}

// Writes 8 bytes over the start of the first cell of the settings table's first leaf page.
bool writeOverFirstLeafCell(const QString& path)
{
    const QList<int> leaves = pagesOf(path, "SELECT pageno FROM dbstat WHERE name = 'defaults' AND pagetype = 'leaf' ORDER BY path");
    QFile file(path);
    if (leaves.isEmpty() || !file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray bytes = file.readAll();
    const int pageSize = pageSizeOf(bytes);
    const qint64 page = qint64(leaves.first() - 1) * pageSize;
    const qint64 header = page + (leaves.first() == 1 ? 100 : 0);
    if (pageSize < 512 || header + 10 > bytes.size())
        return false;
    const int cell = (uchar(bytes[header + 8]) << 8) | uchar(bytes[header + 9]);
    return cell > 0 && file.seek(page + cell) && file.write(QByteArray(8, char(0xA5))) == 8;
}

// The keys of the closed settings file.
QStringList keysOf(const QString& path)
{
    QStringList keys;
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, "SELECT key FROM defaults", -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW)
            keys.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return keys;
}

struct LibraryCounts {
    qsizetype cameras = 0;
    qsizetype groups = 0;
    qsizetype folders = 0;
    qsizetype foldered = 0; // cameras placed in the folder
    qsizetype rules = 0;
    bool operator==(const LibraryCounts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const LibraryCounts& counts)
{
    return out << counts.cameras << " cameras, " << counts.groups << " groups, " << counts.folders << " folders ("
               << counts.foldered << " cameras in them), " << counts.rules << " automations";
}

LibraryCounts countsOf(UserPathApp& shell)
{
    LibraryCounts counts;
    counts.cameras = shell.app().cameraCatalog().cameras().size();
    counts.groups = shell.app().groupCatalog().groups().size();
    counts.folders = shell.app().folderCatalog().folders().size();
    for (const CameraRecord& camera : shell.app().cameraCatalog().cameras())
        counts.foldered += shell.app().folderCatalog().folderID(camera.id, LibraryItemKind::cameras).has_value();
    counts.rules = shell.app().automationCatalog().rules().size();
    return counts;
}

struct CopiedDamage {
    const char* name;
    bool (*damage)(const QString& path);
    // A camera added after the sound launch kept its copy, stored after the record the bytes touch
    // (the list is in name order): the copy does not hold it, so only the damaged file's own
    // records can give it back.
    bool cameraSinceCopy = false;
    // A camera deleted after the sound launch kept its copy, away from the damage: the copy still
    // holds it, and neither it nor its rows may come back. Of the cameras in no folder, the one
    // whose own rows come first (on the first leaf), or the camera list's last.
    enum class Deleted { none, firstRows, lastInList };
    Deleted cameraDeletedSinceCopy = Deleted::none;
    // The damage leaves unknown which rows or records the file held, so every one of the copy comes back.
    bool removedMayBeBack = false;
    // Two automations more in the copy, the last of the three deleted after it: the bytes in the
    // first, with the second whole between them, cannot have held it, so it stays deleted.
    bool automationDeletedSinceCopy = false;
};

constexpr LibraryCounts kFullLibrary{kCamerasOfTheFullLibrary, 1, 1, 10, 1};

// Adds an RTSP camera through the library window and waits until it is saved.
void addCamera(UserPathApp& shell, const QString& name, const QString& endpoint)
{
    const qsizetype before = shell.app().cameraCatalog().cameras().size();
    ASSERT_TRUE(shell.add(UserPathApp::AddItem::camera));
    ASSERT_TRUE(shell.click(QStringLiteral("connectionKind.rtsp")));
    ASSERT_TRUE(shell.type(QStringLiteral("camera.endpoint"), endpoint));
    ASSERT_TRUE(shell.type(QStringLiteral("camera.name"), name));
    ASSERT_TRUE(shell.click(QStringLiteral("camera.save"), nullptr, 30000));
    EXPECT_TRUE(waitUntil([&] { return shell.app().cameraCatalog().cameras().size() == before + 1; }, 20000))
        << "the camera is saved";
    EXPECT_TRUE(waitUntil([] { return !UserPathApp::find(QStringLiteral("camera.save")); }, 20000));
}

// A damage found after a launch that found the file sound costs nothing that launch's copy holds
// (nor a camera added after it, where the damaged text still gives that camera whole): the alert
// says what came from the copy and its date, a camera added then is saved, and the launches after
// it are quiet, on a file that reads sound, with one copy of the damaged file.
void copiedDamageCase(const CopiedDamage& kind)
{
    if (!userPathProcess())
        return;
    const QString path = DefaultsDatabase::standardPath();
    const QString phase = userPathPhase();
    LibraryCounts before = kFullLibrary;
    before.cameras += kind.cameraSinceCopy;
    before.cameras -= kind.cameraDeletedSinceCopy != CopiedDamage::Deleted::none;
    LibraryCounts copied = kFullLibrary;
    copied.rules += kind.automationDeletedSinceCopy ? 2 : 0;
    before.rules = copied.rules - kind.automationDeletedSinceCopy;
    if (phase == u"seed") {
        UserPathApp shell;
        ASSERT_NO_FATAL_FAILURE(seedFullLibrary(shell));
        if (kind.automationDeletedSinceCopy) {
            const QUuid camera = shell.app().cameraCatalog().cameras().first().id;
            for (const QString& name : {QStringLiteral("Motion at the gate"), QStringLiteral("Motion in the yard")})
                ASSERT_TRUE(shell.app().automationCatalog().upsertRule(CameraEventRule(QUuid::createUuid(), camera, motionTypeID(), name)));
        }
        pressCtrlQ(&shell.window());
        ASSERT_TRUE(waitUntil([&] { return shell.terminationAllowed(); }, 20000));
        return;
    }
    if (phase == u"sound") {
        UserPathApp shell;
        EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(DefaultsLastGoodCopy::pathFor(path)); }, 20000))
            << "a launch that finds the file sound keeps its copy";
        EXPECT_FALSE(UserPathApp::find(QStringLiteral("settings-store-alert")));
        EXPECT_EQ(countsOf(shell), copied);
        if (kind.automationDeletedSinceCopy) {
            CameraAutomationCatalog& automation = shell.app().automationCatalog();
            ASSERT_EQ(automation.rules().size(), 3);
            ASSERT_EQ(automation.rules().first().name, kRuleName) << "the bytes go into the first";
            ASSERT_TRUE(automation.deleteRule(automation.rules().last()));
        }
        if (kind.cameraSinceCopy) {
            ASSERT_NO_FATAL_FAILURE(addCamera(shell, QStringLiteral("Driveway Since The Copy"), QStringLiteral("rtsp://127.0.0.1:9/since")));
        }
        if (kind.cameraDeletedSinceCopy != CopiedDamage::Deleted::none) {
            std::optional<CameraRecord> deleted;
            for (const CameraRecord& camera : shell.app().cameraCatalog().cameras()) {
                const bool foldered = shell.app().folderCatalog().folderID(camera.id, LibraryItemKind::cameras).has_value();
                if (!foldered
                    && (!deleted || kind.cameraDeletedSinceCopy == CopiedDamage::Deleted::lastInList
                        || camera.id.toString() < deleted->id.toString()))
                    deleted = camera;
            }
            ASSERT_TRUE(deleted);
            auto deleting = shell.app().deleteCamera(*deleted);
            ASSERT_TRUE(waitUntil([&] { return deleting.isReady(); }, 20000));
            ASSERT_EQ(shell.app().cameraCatalog().cameras().size(), kCamerasOfTheFullLibrary - 1);
        }
        pressCtrlQ(&shell.window());
        ASSERT_TRUE(waitUntil([&] { return shell.terminationAllowed(); }, 20000));
        return;
    }
    if (phase == u"first") {
        UserPathApp shell;
        auto* alert = qobject_cast<QMessageBox*>(UserPathApp::waitFor(QStringLiteral("settings-store-alert")));
        ASSERT_TRUE(alert) << "the person is told at launch";
        EXPECT_EQ(alert->text(), QStringLiteral("Your Settings File Is Damaged"));
        const QString said = alert->informativeText();
        EXPECT_TRUE(said.contains(QStringLiteral("restored from the copy of ") + userPathValue(QStringLiteral("taken"))))
            << said.toStdString();
        EXPECT_TRUE(said.contains(kind.removedMayBeBack
                                      ? QStringLiteral("Only what changed since then can be lost, and what was removed since then may be back.")
                                      : QStringLiteral("Only what changed since then can be lost.")))
            << said.toStdString();
        EXPECT_EQ(countsOf(shell), before) << said.toStdString();
        shell.screenshot(QStringLiteral("copied-damage-") + QString::fromLatin1(kind.name) + QStringLiteral("-alert"));
        ASSERT_TRUE(shell.click(alert->defaultButton()));
        ASSERT_TRUE(waitUntil([] { return !UserPathApp::find(QStringLiteral("settings-store-alert")); }));
        ASSERT_NO_FATAL_FAILURE(addCamera(shell, kSavedName, QStringLiteral("rtsp://127.0.0.1:9/after")));
        pressCtrlQ(&shell.window());
        EXPECT_TRUE(waitUntil([&] { return shell.terminationAllowed(); }, 20000)) << "Ctrl+Q quits";
        return;
    }
    if (phase == u"again") {
        UserPathApp shell;
        EXPECT_TRUE(waitUntil([&] { return shell.window().isVisible(); }));
        EXPECT_FALSE(shell.app().store().damagedCopy()) << "the file goes on sound";
        EXPECT_FALSE(shell.app().store().valueDamage()) << "no damaged value is left in the file";
        EXPECT_FALSE(UserPathApp::find(QStringLiteral("settings-store-alert")));
        LibraryCounts saved = before;
        ++saved.cameras;
        EXPECT_EQ(countsOf(shell), saved);
        pressCtrlQ(&shell.window());
        EXPECT_TRUE(waitUntil([&] { return shell.terminationAllowed(); }, 20000));
        return;
    }

    ASSERT_TRUE(runUserPathPhase(QStringLiteral("seed")));
    const QString copy = DefaultsLastGoodCopy::pathFor(path);
    // The copy of the first, empty launch goes: the one the damage meets is of the full library.
    QFile::remove(copy);
    QString output;
    ASSERT_TRUE(runUserPathPhase(QStringLiteral("sound"), {}, 180000, &output)) << output.toStdString();
    ASSERT_TRUE(QFileInfo::exists(copy));
    const QString taken = QLocale(QLocale::English).toString(QFileInfo(copy).lastModified(), QStringLiteral("d MMMM, HH:mm"));
    const QByteArray copyBytes = fileBytes(copy);
    const QStringList soundKeys = keysOf(path);
    QStringList deletedKeys = keysOf(copy);
    deletedKeys.removeIf([&](const QString& key) { return soundKeys.contains(key); });
    if (kind.cameraDeletedSinceCopy != CopiedDamage::Deleted::none) {
        ASSERT_FALSE(deletedKeys.isEmpty()) << "the deleted camera's rows are in the copy only";
    }
    ASSERT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    ASSERT_TRUE(kind.damage(path));
    EXPECT_TRUE(runUserPathPhase(QStringLiteral("first"), {{QStringLiteral("taken"), taken}}, 180000, &output)) << output.toStdString();
    EXPECT_EQ(fileBytes(copy), copyBytes) << "the copy is not replaced by the damaged file or its mend";
    // Every row of the sound launch is there after the damage, the cameras' own rows too.
    const QStringList mendedKeys = keysOf(path);
    const qsizetype kept = std::count_if(soundKeys.cbegin(), soundKeys.cend(), [&](const QString& key) { return mendedKeys.contains(key); });
    EXPECT_EQ(kept, soundKeys.size()) << kept << " of " << soundKeys.size() << " rows kept";
    if (kind.cameraDeletedSinceCopy != CopiedDamage::Deleted::none) {
        for (const QString& key : std::as_const(deletedKeys))
            EXPECT_FALSE(mendedKeys.contains(key)) << "a row deleted since the copy is back: " << key.toStdString();
    }
    EXPECT_EQ(integrityOf(path), QStringLiteral("ok"));
    for (int launch = 0; launch < 2; ++launch)
        EXPECT_TRUE(runUserPathPhase(QStringLiteral("again"), {}, 180000, &output)) << output.toStdString();
    EXPECT_EQ(integrityOf(path), QStringLiteral("ok"));
    const QFileInfo file(path);
    const QStringList copies = QDir(file.absolutePath()).entryList({file.fileName() + QStringLiteral(".damaged-*")}, QDir::Files);
    EXPECT_EQ(std::count_if(copies.cbegin(), copies.cend(),
                            [](const QString& name) {
                                return !name.endsWith(QStringLiteral("-wal")) && !name.endsWith(QStringLiteral("-log-owner"));
                            }),
              1)
        << copies.join(u' ').toStdString();
}

// The damages that cost whole libraries to the reader of damaged pages, each met after a sound
// launch kept its copy.
const CopiedDamage kCopiedDamages[] = {
    {"camera-list-start", [](const QString& path) { return writeOverValue(path, ".camera.records.v1", {}); }},
    {"camera-list-start-after-a-camera-since-the-copy",
     [](const QString& path) { return writeOverValue(path, ".camera.records.v1", {}); }, true},
    {"first-leaf-cell", writeOverFirstLeafCell},
    // The camera list and the group's record are cut off whole: where a record removed since stood is not known.
    {"cut-short", [](const QString& path) { return damage(path, SettingsFileCondition::truncated); }, false,
     CopiedDamage::Deleted::none, true},
    {"root-page",
     [](const QString& path) {
         const QList<int> root = pagesOf(path, "SELECT rootpage FROM sqlite_schema WHERE name = 'defaults'");
         return !root.isEmpty() && damagePage(path, root.first());
     },
     false, CopiedDamage::Deleted::none, true},
    {"folders-leaf-after-a-camera-deleted-since-the-copy",
     [](const QString& path) { return damagePage(path, pageHolding(path, ".library.folders.v1")); }, false,
     CopiedDamage::Deleted::firstRows},
    {"camera-list-start-after-a-camera-deleted-since-the-copy",
     [](const QString& path) { return writeOverValue(path, ".camera.records.v1", {}); }, false, CopiedDamage::Deleted::lastInList},
    // Of the only automation nothing else is read, so where another stood is not known.
    {"automation-record", [](const QString& path) { return writeOverValue(path, ".automation.config.v1", kRuleName.toUtf8()); },
     false, CopiedDamage::Deleted::none, true},
    {"automation-record-after-an-automation-deleted-since-the-copy",
     [](const QString& path) { return writeOverValue(path, ".automation.config.v1", kRuleName.toUtf8()); }, false,
     CopiedDamage::Deleted::none, false, true},
    // The placements' name is written over: the copy gives them all.
    {"folder-placement", [](const QString& path) { return writeOverValue(path, ".library.folders.v1", "\"cameras\""); }, false,
     CopiedDamage::Deleted::none, true},
};

void copiedDamageCase(const char* name)
{
    const auto kind = std::find_if(std::begin(kCopiedDamages), std::end(kCopiedDamages),
                                   [&](const CopiedDamage& row) { return qstrcmp(row.name, name) == 0; });
    ASSERT_NE(kind, std::end(kCopiedDamages));
    copiedDamageCase(*kind);
}

} // namespace

// Each damage runs in processes of its own (five launches): one test per row of the table.
TEST(UserPath, EightBytesAtTheStartOfTheCameraListCostNothingTheLastGoodCopyHolds)
{
    copiedDamageCase("camera-list-start");
}

TEST(UserPath, EightBytesAtTheStartOfTheCameraListKeepACameraAddedAfterTheLastGoodCopy)
{
    copiedDamageCase("camera-list-start-after-a-camera-since-the-copy");
}

TEST(UserPath, ADamagedCellOfTheFirstLeafCostsNothingTheLastGoodCopyHolds)
{
    copiedDamageCase("first-leaf-cell");
}

TEST(UserPath, AFileCutShortCostsNothingTheLastGoodCopyHolds)
{
    copiedDamageCase("cut-short");
}

TEST(UserPath, ADamagedRootPageCostsNothingTheLastGoodCopyHolds)
{
    copiedDamageCase("root-page");
}

TEST(UserPath, ALostLeafTakesFromTheLastGoodCopyOnlyItsOwnRowsAndADeletedCameraStaysDeleted)
{
    copiedDamageCase("folders-leaf-after-a-camera-deleted-since-the-copy");
}

TEST(UserPath, EightBytesAtTheStartOfTheCameraListBringBackNoCameraDeletedAfterTheLastGoodCopy)
{
    copiedDamageCase("camera-list-start-after-a-camera-deleted-since-the-copy");
}

TEST(UserPath, BytesInAnAutomationRecordCostNothingTheLastGoodCopyHolds)
{
    copiedDamageCase("automation-record");
}

TEST(UserPath, BytesInAnAutomationRecordBringBackNoAutomationDeletedAfterTheLastGoodCopy)
{
    copiedDamageCase("automation-record-after-an-automation-deleted-since-the-copy");
}

TEST(UserPath, BytesInAFolderPlacementCostNothingTheLastGoodCopyHolds)
{
    copiedDamageCase("folder-placement");
}
