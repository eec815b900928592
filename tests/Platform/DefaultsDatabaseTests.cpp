#include "Platform/DefaultsDatabase.h"
#include "Platform/DefaultsSalvage.h"

#include "Support/FileSizeLimit.h"
#include "Support/SettingsFileConditions.h"
#include "Support/TestEnvironment.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <limits>
#include <map>

#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace orlentis;

TEST(DefaultsDatabase, StoresTypedValuesAndListsKeysByPrefix)
{
    auto db = DefaultsDatabase::open(test::temporaryHome() + QStringLiteral("/config/Orlentis/d.sqlite"));
    ASSERT_TRUE(db);
    auto& d = **db;
    ASSERT_TRUE(d.setValue(QStringLiteral("Orlentis.flag"), DefaultsDatabase::Value::fromBool(true)));
    ASSERT_TRUE(d.setValue(QStringLiteral("Orlentis.at"), DefaultsDatabase::Value::fromDouble(752000000.125)));
    ASSERT_TRUE(d.setValue(QStringLiteral("Orlentis_x"), DefaultsDatabase::Value::fromString(QStringLiteral("é"))));
    EXPECT_EQ(d.boolValue(QStringLiteral("Orlentis.flag")), true);
    EXPECT_EQ(d.doubleValue(QStringLiteral("Orlentis.at")), 752000000.125);
    EXPECT_EQ(d.stringValue(QStringLiteral("Orlentis_x")), QStringLiteral("é"));
    EXPECT_EQ(*d.keys(QStringLiteral("Orlentis.")), (QStringList{QStringLiteral("Orlentis.at"), QStringLiteral("Orlentis.flag")}));
    ASSERT_TRUE(d.apply({{QStringLiteral("Orlentis.flag"), std::nullopt},
                         {QStringLiteral("Orlentis.new"), DefaultsDatabase::Value::fromData("\x00\x01")}}));
    EXPECT_FALSE(d.value(QStringLiteral("Orlentis.flag")));
    EXPECT_EQ(d.dataValue(QStringLiteral("Orlentis.new")), QByteArray("\x00\x01"));
    EXPECT_EQ(QFileInfo(d.path()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup), 0);
}

// Settled (at quit), the file alone holds every setting: its -wal and -shm files are gone, a copy
// of it alone reads them all, and a later write still lands in it.
TEST(DefaultsDatabase, SettledTheFileAloneHoldsEverySetting)
{
    const QString folder = test::temporaryHome() + QStringLiteral("/config/Orlentis");
    const QString path = folder + QStringLiteral("/settled.sqlite");
    auto db = DefaultsDatabase::open(path);
    ASSERT_TRUE(db);
    ASSERT_TRUE((*db)->setValue(QStringLiteral("Orlentis.name"), DefaultsDatabase::Value::fromString(QStringLiteral("Porch"))));
    ASSERT_TRUE(QFile::exists(path + QStringLiteral("-wal")));
    const auto settled = (*db)->settleIntoFile();
    ASSERT_TRUE(settled) << settled.error().toStdString();
    ASSERT_TRUE((*db)->setValue(QStringLiteral("Orlentis.late"), DefaultsDatabase::Value::fromBool(true)));
    for (const QString& side : {QStringLiteral("-wal"), QStringLiteral("-shm")})
        EXPECT_FALSE(QFile::exists(path + side)) << side.toStdString();

    const QString copy = folder + QStringLiteral("/copy/settled.sqlite");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).path()));
    ASSERT_TRUE(QFile::copy(path, copy));
    auto copied = DefaultsDatabase::open(copy);
    ASSERT_TRUE(copied);
    EXPECT_EQ((*copied)->stringValue(QStringLiteral("Orlentis.name")), QStringLiteral("Porch"));
    EXPECT_EQ((*copied)->boolValue(QStringLiteral("Orlentis.late")), true);
}

TEST(DefaultsDatabase, StandardFollowsTheConfigFolder)
{
    DefaultsDatabase::resetStandard();
    auto db = DefaultsDatabase::standard();
    ASSERT_TRUE(db);
    EXPECT_TRUE(db->path().startsWith(test::temporaryHome()));
}

TEST(DefaultsDatabase, ReadsRealsAsIntegersOnlyWithinRange)
{
    using Value = DefaultsDatabase::Value;
    const struct {
        Value value;
        std::optional<qint64> integer;
    } cases[] = {
        {Value::fromDouble(-2.9), -2},
        {Value::fromDouble(1e300), std::nullopt},
        {Value::fromDouble(-1e300), std::nullopt},
        {Value::fromDouble(9223372036854775808.0), std::nullopt},
        {Value::fromDouble(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
        {Value::fromDouble(std::numeric_limits<double>::infinity()), std::nullopt},
        {Value::fromInteger(-7), -7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.toInteger(), c.integer) << c.value.bytes.constData();
}

// A file SQLite cannot read, or may not write, is not opened and not touched, and the reason is
// the person's; the standard database then stays closed for the rest of the run.
TEST(DefaultsDatabase, AnUnusableFileIsNotOpenedAndTellsWhy)
{
    using Reason = DefaultsDatabase::OpenFailure::Reason;
    const struct {
        test::SettingsFileCondition condition;
        Reason reason;
        const char* sentence;
    } cases[] = {
        {test::SettingsFileCondition::readOnly, Reason::noPermission,
         "The settings could not be opened because Orlentis is not allowed to read and write the settings file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(test::conditionName(c.condition));
        const QString path = test::temporaryHome() + QStringLiteral("/open-") + QString::fromLatin1(test::conditionName(c.condition))
                             + QStringLiteral("/defaults.sqlite");
        {
            auto db = DefaultsDatabase::open(path);
            ASSERT_TRUE(db);
            for (int index = 0; index < 200; ++index)
                ASSERT_TRUE((*db)->setValue(QStringLiteral("Orlentis.key.%1").arg(index), DefaultsDatabase::Value::fromData(QByteArray(100, 'v'))));
            ASSERT_TRUE((*db)->settleIntoFile());
        }
        std::optional<test::ReadOnlyFile> readOnly;
        if (c.condition == test::SettingsFileCondition::readOnly) {
            // Not even readable: a file that can be read opens for reading instead.
            readOnly.emplace(path);
            QFile::setPermissions(path, {});
        } else {
            ASSERT_TRUE(test::damage(path, c.condition));
        }
        const QByteArray before = test::fileBytes(path);
        const auto opened = DefaultsDatabase::openChecked(path);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().reason, c.reason);
        EXPECT_EQ(opened.error().sentence, QString::fromUtf8(c.sentence));
        EXPECT_EQ(opened.error().path, path);
        EXPECT_EQ(test::fileBytes(path), before);
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    }

    const QString standard = DefaultsDatabase::standardPath();
    DefaultsDatabase::resetStandard();
    ASSERT_TRUE(DefaultsDatabase::standard());
    DefaultsDatabase::resetStandard();
    {
        // Not even readable: one that can be read opens for reading.
        test::ReadOnlyFile readOnly(standard);
        QFile::setPermissions(standard, {});
        EXPECT_FALSE(DefaultsDatabase::standard());
    }
    ASSERT_TRUE(DefaultsDatabase::standardFailure());
    EXPECT_EQ(DefaultsDatabase::standardFailure()->reason, Reason::noPermission);
    QFile::remove(standard);
    EXPECT_FALSE(DefaultsDatabase::standard()) << "the run that could not open its settings does not open another file later";
    DefaultsDatabase::resetStandard();
    EXPECT_TRUE(DefaultsDatabase::standard());
}

// A settings folder its owner made read-only is left so, and the file in it is the read-only case:
// not opened, not written, said as a missing permission. Others still lose their rights on it.
TEST(DefaultsDatabase, AReadOnlyFolderIsKeptAsTheOwnerMadeIt)
{
    const QString folder = test::temporaryHome() + QStringLiteral("/read-only-folder");
    const QString path = folder + QStringLiteral("/defaults.sqlite");
    {
        auto db = DefaultsDatabase::open(path);
        ASSERT_TRUE(db);
        ASSERT_TRUE((*db)->setValue(QStringLiteral("Orlentis.kept"), DefaultsDatabase::Value::fromBool(true)));
        ASSERT_TRUE((*db)->settleIntoFile());
    }
    const QByteArray before = test::fileBytes(path);
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(folder, readOnly)); // 0555
    {
        const auto opened = DefaultsDatabase::openChecked(path);
        const QFile::Permissions after = QFileInfo(folder).permissions();
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(opened) << opened.error().sentence.toStdString();
        ASSERT_TRUE((*opened)->readOnly()) << "opened for reading only";
        EXPECT_EQ((*opened)->readOnly()->reason, DefaultsDatabase::OpenFailure::Reason::noPermission);
        EXPECT_FALSE(after & QFile::WriteOwner) << "the owner's write right stays taken";
    }
    EXPECT_EQ(test::fileBytes(path), before);

    // An owner's 0755 folder is tightened to 0700.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                  | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    ASSERT_TRUE(DefaultsDatabase::openChecked(path));
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

// A folder the owner took the write right from, with no file in it yet, is said as the folder.
TEST(DefaultsDatabase, AReadOnlyFolderIsSaidAsTheFolderWithWhatIsTrueOfTheFile)
{
    const struct {
        const char* name;
        bool fileThere;
        const char* sentence;
    } cases[] = {
        {"no file yet", false,
         "The settings could not be opened because Orlentis is not allowed to write in the settings folder, so no "
         "settings file can be made there."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = test::temporaryHome() + QStringLiteral("/read-only-words-") + QString::fromLatin1(c.name);
        const QString path = folder + QStringLiteral("/defaults.sqlite");
        ASSERT_TRUE(QDir().mkpath(folder));
        if (c.fileThere) {
            auto db = DefaultsDatabase::open(path);
            ASSERT_TRUE(db);
            ASSERT_TRUE((*db)->settleIntoFile());
        }
        ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner)); // 0500
        const auto opened = DefaultsDatabase::openChecked(path);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().sentence, QString::fromLatin1(c.sentence));
        EXPECT_EQ(QFileInfo::exists(path), c.fileThere);
    }
}

// A damaged file that opens is copied once per damage and goes on as a new file, and launches after
// that make no other copy. Earlier copies, however many, neither stop it nor stay without bound.
TEST(DefaultsDatabase, ADamagedFileIsCopiedOncePerDamageAndNeverRefusedForItsCopies)
{
    const struct {
        const char* name;
        qsizetype markerAt; // where in a 12,000-byte value the page written over lies
    } cases[] = {{"last overflow page", 11000}, {"first overflow page", 2500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = test::temporaryHome() + QStringLiteral("/damage-%1").arg(c.markerAt);
        const QString path = folder + QStringLiteral("/defaults.sqlite");
        const QByteArray marker = QByteArrayLiteral("Zz Overflow Marker");
        {
            auto db = DefaultsDatabase::open(path);
            ASSERT_TRUE(db);
            QByteArray value(12000, 'v');
            value.replace(c.markerAt, marker.size(), marker);
            for (int index = 0; index < 20; ++index)
                ASSERT_TRUE((*db)->setValue(QStringLiteral("Orlentis.key.%1").arg(index), DefaultsDatabase::Value::fromData(QByteArray(50, 'k'))));
            ASSERT_TRUE((*db)->setValue(QStringLiteral("Orlentis.list"), DefaultsDatabase::Value::fromData(value)));
            ASSERT_TRUE((*db)->settleIntoFile());
        }
        // Copies of earlier damages today, as many as a day could name before.
        const QString today = path + QStringLiteral(".damaged-") + QDate::currentDate().toString(Qt::ISODate);
        for (int index = 1; index < 100; ++index) {
            QFile earlier(today + (index == 1 ? QString() : QStringLiteral("-%1").arg(index)));
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write(QByteArray::number(index));
        }
        ASSERT_TRUE(test::damage(path, test::SettingsFileCondition::garbagePage, marker));
        const auto copiesNow = [&] {
            return QDir(folder).entryList({QStringLiteral("defaults.sqlite.damaged-*")}, QDir::Files);
        };
        std::optional<QString> firstCopy;
        for (int launch = 0; launch < 4; ++launch) {
            SCOPED_TRACE(launch);
            auto db = DefaultsDatabase::openChecked(path);
            ASSERT_TRUE(db) << "a damaged file is opened whatever copies lie beside it";
            if (launch == 0) {
                firstCopy = (*db)->damagedCopy();
                ASSERT_TRUE(firstCopy);
                EXPECT_EQ((*db)->unreadable().keys, QStringList{QStringLiteral("Orlentis.list")});
            } else {
                EXPECT_FALSE((*db)->damagedCopy()) << "the mended file passes its check";
            }
            // What a launch writes moves the rows beside the damaged one.
            ASSERT_TRUE((*db)->setValue(QStringLiteral("Orlentis.key.0%1").arg(launch), DefaultsDatabase::Value::fromData(QByteArray(50, 'l'))));
            EXPECT_FALSE((*db)->value(QStringLiteral("Orlentis.list"))) << "a value written over is not carried as it reads";
            ASSERT_TRUE((*db)->settleIntoFile());
        }
        EXPECT_EQ(copiesNow().size(), 3) << copiesNow().join(u' ').toStdString();
        EXPECT_TRUE(copiesNow().contains(QFileInfo(*firstCopy).fileName()));
    }
}

namespace {

const QString kCameraList = QStringLiteral("Orlentis.space.5C1D2E3F.camera.records.v1");

// A settings file shaped as the application leaves one at quit: 120 small settings on three leaf
// pages, a camera list of 12,000 bytes on three overflow pages (a marker on each) as the last row,
// and two free pages where a removed value was. Returns what it holds.
QMap<QString, QByteArray> writeSettingsFile(const QString& path)
{
    QMap<QString, QByteArray> stored;
    auto db = DefaultsDatabase::open(path);
    if (!db)
        return stored;
    for (int index = 0; index < 120; ++index)
        stored.insert(QStringLiteral("Orlentis.key.%1").arg(index, 3, 10, QLatin1Char('0')), QByteArray::number(index).leftJustified(60, 'k'));
    QByteArray list(12000, 'c');
    for (const auto& [at, marker] : {std::pair{2500, "First Overflow Marker"}, {6000, "Middle Overflow Marker"}, {11000, "Last Overflow Marker"}})
        list.replace(at, qsizetype(qstrlen(marker)), marker);
    stored.insert(kCameraList, list);
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        if (!(*db)->setValue(it.key(), DefaultsDatabase::Value::fromData(it.value())))
            return {};
    }
    if (!(*db)->setValue(QStringLiteral("Orlentis.gone"), DefaultsDatabase::Value::fromData(QByteArray(9000, 'g')))
        || !(*db)->remove(QStringLiteral("Orlentis.gone")) || !(*db)->settleIntoFile())
        return {};
    return stored;
}

// What SQLite's full check says of the closed file: "ok" for a sound one.
QString integrityOf(const QString& path)
{
    sqlite3* db = nullptr;
    QStringList lines;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                lines.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
        }
        sqlite3_finalize(statement);
    }
    if (lines.isEmpty())
        lines.append(QString::fromUtf8(sqlite3_errmsg(db)));
    sqlite3_close(db);
    return lines.join(u'\n');
}

// The page the settings table starts from, as the file's list of tables names it.
int rootPageOf(const QString& path)
{
    sqlite3* db = nullptr;
    int page = 0;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_schema WHERE name = 'defaults'", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            page = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return page;
}

// Writes `size` bytes of garbage over the closed file from the first place after the header page
// that holds `marker`.
bool writeOver(const QString& path, const QByteArray& marker, int size)
{
    const QByteArray bytes = test::fileBytes(path);
    const qsizetype at = bytes.indexOf(marker, test::pageSizeOf(bytes));
    QFile file(path);
    return at > 0 && file.open(QIODevice::ReadWrite) && file.seek(at) && file.write(QByteArray(size, char(0xA5))) == size;
}

// Makes the first leaf of the closed file's free list name page `page` instead.
bool pointFreeListAt(const QString& path, int page)
{
    const QByteArray bytes = test::fileBytes(path);
    const int trunk = test::firstFreePage(path);
    const qint64 at = qint64(trunk - 1) * test::pageSizeOf(bytes);
    QFile file(path);
    if (trunk < 2 || page < 2 || at + 12 > bytes.size() || !file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray leaves = bytes.mid(at + 4, 4);
    if (leaves == QByteArray(4, 0))
        return false; // a trunk with no leaves
    const char number[4] = {char(page >> 24), char(page >> 16), char(page >> 8), char(page)};
    return file.seek(at + 8) && file.write(number, 4) == 4;
}

} // namespace

// Whatever page is damaged, the first launch keeps one copy, carries every row it can read into a
// new file and says what it could not read; a save after it holds, and the launches after it find
// a sound file and make no copy. A second, different damage later is a damage of its own.
TEST(DefaultsDatabase, EachDamageIsCopiedOnceAndTheReadableRowsGoOnInASoundFile)
{
    enum class Loss { none, cameraList, pageOfRows, rowsOfTheRoot };
    using Damage = bool (*)(const QString&);
    const struct {
        const char* name;
        Damage damage;
        Loss loss;
    } cases[] = {
        {"last overflow page of the camera list", [](const QString& p) { return test::damagePage(p, test::pageHolding(p, "Last Overflow Marker")); }, Loss::cameraList},
        {"middle overflow page of the camera list", [](const QString& p) { return test::damagePage(p, test::pageHolding(p, "Middle Overflow Marker")); }, Loss::cameraList},
        {"first overflow page of the camera list", [](const QString& p) { return test::damagePage(p, test::pageHolding(p, "First Overflow Marker")); }, Loss::cameraList},
        {"leaf page of the settings table", [](const QString& p) { return test::damagePage(p, test::pageHolding(p, "Orlentis.key.060")); }, Loss::pageOfRows},
        {"free page", [](const QString& p) { return test::damagePage(p, test::firstFreePage(p)); }, Loss::none},
        // The leaves below it are read by hand: only the rows the root itself held are lost.
        {"root page of the settings table", [](const QString& p) { return test::damagePage(p, rootPageOf(p)); }, Loss::rowsOfTheRoot},
        // 48 bytes over one cell of a leaf: the pages' structure holds (the quick check passes), the
        // full check finds the row out of order and its columns NULL.
        {"one cell written over inside a leaf", [](const QString& p) { return writeOver(p, "Orlentis.key.060", 48); }, Loss::pageOfRows},
        // The free list names a page of the camera list's chain: the list reads whole.
        {"free-list entry on an overflow page of the camera list",
         [](const QString& p) { return pointFreeListAt(p, test::pageHolding(p, "Middle Overflow Marker")); }, Loss::none},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = test::temporaryHome() + QStringLiteral("/damage-kind-%1").arg(++number);
        const QString path = folder + QStringLiteral("/defaults.sqlite");
        const QMap<QString, QByteArray> stored = writeSettingsFile(path);
        ASSERT_EQ(stored.size(), 121);
        ASSERT_TRUE(c.damage(path));
        ASSERT_NE(integrityOf(path), QStringLiteral("ok"));
        const QByteArray damaged = test::fileBytes(path);
        const auto copies = [&] { return QDir(folder).entryList({QStringLiteral("defaults.sqlite.damaged-*")}, QDir::Files); };

        std::optional<QString> firstCopy;
        for (int launch = 1; launch <= 3; ++launch) {
            SCOPED_TRACE(launch);
            {
                auto db = DefaultsDatabase::openChecked(path);
                ASSERT_TRUE(db) << db.error().sentence.toStdString();
                const DefaultsDatabase& d = **db;
                if (launch == 1) {
                    firstCopy = d.damagedCopy();
                    ASSERT_TRUE(firstCopy);
                    EXPECT_EQ(test::fileBytes(*firstCopy), damaged) << "the copy is the file as it was";
                    const QStringList lost = c.loss == Loss::cameraList ? QStringList{kCameraList} : QStringList();
                    EXPECT_EQ(d.unreadable().keys, lost);
                    EXPECT_EQ(d.unreadable().unnamedRows, c.loss == Loss::pageOfRows || c.loss == Loss::rowsOfTheRoot);
                    EXPECT_FALSE(d.unreadable().noneRead);
                    qsizetype kept = 0;
                    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
                        if (const auto value = d.dataValue(it.key())) {
                            EXPECT_EQ(*value, it.value()) << it.key().toStdString();
                            ++kept;
                        } else {
                            EXPECT_TRUE(d.unreadable().unnamedRows || lost.contains(it.key())) << it.key().toStdString() << " is lost unsaid";
                        }
                    }
                    if (c.loss == Loss::rowsOfTheRoot) {
                        EXPECT_GE(kept, stored.size() - 4) << "every leaf is read";
                    } else if (c.loss == Loss::pageOfRows) {
                        EXPECT_FALSE(d.value(QStringLiteral("Orlentis.key.060")));
                        EXPECT_GT(kept, 60) << "the rows on the pages before and after the damaged one are kept";
                        EXPECT_TRUE(d.value(QStringLiteral("Orlentis.key.000")) && d.value(kCameraList));
                    } else {
                        EXPECT_EQ(kept, stored.size() - lost.size());
                    }
                } else {
                    EXPECT_FALSE(d.damagedCopy()) << "the new file passes its check";
                    EXPECT_TRUE(d.unreadable().isEmpty());
                    EXPECT_EQ(d.dataValue(QStringLiteral("Orlentis.saved")), QByteArray("after the damage"));
                }
                // A save after the damage, and one at every launch, hold.
                ASSERT_TRUE((*db)->setValue(launch == 1 ? QStringLiteral("Orlentis.saved") : QStringLiteral("Orlentis.launch.%1").arg(launch),
                                            DefaultsDatabase::Value::fromData("after the damage")));
                ASSERT_TRUE((*db)->settleIntoFile());
            }
            EXPECT_EQ(integrityOf(path), QStringLiteral("ok"));
            EXPECT_EQ(copies().size(), 1) << copies().join(u' ').toStdString();
        }

        // Another page damaged later: a second copy, and the file goes on sound again.
        ASSERT_TRUE(test::damagePage(path, test::pageHolding(path, "Orlentis.saved")));
        for (int launch = 4; launch <= 5; ++launch) {
            SCOPED_TRACE(launch);
            {
                auto db = DefaultsDatabase::openChecked(path);
                ASSERT_TRUE(db) << db.error().sentence.toStdString();
                if (launch == 4) {
                    ASSERT_TRUE((*db)->damagedCopy()) << "a second damage is copied too";
                    EXPECT_NE((*db)->damagedCopy(), firstCopy);
                    EXPECT_TRUE((*db)->unreadable().unnamedRows);
                } else {
                    EXPECT_FALSE((*db)->damagedCopy());
                }
                ASSERT_TRUE((*db)->settleIntoFile());
            }
            EXPECT_EQ(integrityOf(path), QStringLiteral("ok"));
        }
        EXPECT_EQ(copies().size(), 2) << copies().join(u' ').toStdString();
        EXPECT_TRUE(copies().contains(QFileInfo(*firstCopy).fileName()));
    }
}

// A file cut short, or whose header counts pages it does not have, is read as far as it can be,
// like any damaged file: its copy kept, what it holds carried into a new file that saves. A file of
// which nothing can be read (random bytes, a header written over) is kept as its copy, and new
// settings that save start in its place; a file cut to nothing is said too.
TEST(DefaultsDatabase, AFileCutShortOrUnreadableIsCopiedAndNewSettingsSave)
{
    enum class Kept { every, some, none };
    using Damage = bool (*)(const QString&);
    const struct {
        const char* name;
        Damage damage;
        Kept kept;
        bool copied;
    } cases[] = {
        {"page count raised", [](const QString& p) {
             QFile file(p);
             const QByteArray bytes = test::fileBytes(p);
             const int pages = int(bytes.size() / test::pageSizeOf(bytes)) + 6;
             const char count[4] = {char(pages >> 24), char(pages >> 16), char(pages >> 8), char(pages)};
             return file.open(QIODevice::ReadWrite) && file.seek(28) && file.write(count, 4) == 4;
         }, Kept::every, true},
        {"last page cut off", [](const QString& p) {
             QFile file(p);
             return file.open(QIODevice::ReadWrite) && file.resize(file.size() - test::pageSizeOf(test::fileBytes(p)));
         }, Kept::some, true},
        {"cut to half", [](const QString& p) { return test::damage(p, test::SettingsFileCondition::truncated); }, Kept::some, true},
        {"header written over", [](const QString& p) { return test::damage(p, test::SettingsFileCondition::garbageHeader); }, Kept::none, true},
        {"random bytes", [](const QString& p) {
             QFile file(p);
             QByteArray noise(int(file.size()), Qt::Uninitialized);
             for (qsizetype index = 0; index < noise.size(); ++index)
                 noise[index] = char((index * 7919 + 13) % 251);
             return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(noise) == noise.size();
         }, Kept::none, true},
        {"cut to nothing", [](const QString& p) { QFile file(p); return file.open(QIODevice::ReadWrite) && file.resize(0); }, Kept::none, false},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = test::temporaryHome() + QStringLiteral("/cut-%1").arg(++number);
        const QString path = folder + QStringLiteral("/defaults.sqlite");
        const QMap<QString, QByteArray> stored = writeSettingsFile(path);
        ASSERT_EQ(stored.size(), 121);
        ASSERT_TRUE(c.damage(path));
        const QByteArray damaged = test::fileBytes(path);
        const auto copies = [&] { return QDir(folder).entryList({QStringLiteral("defaults.sqlite.damaged-*")}, QDir::Files); };
        for (int launch = 1; launch <= 3; ++launch) {
            SCOPED_TRACE(launch);
            {
                auto db = DefaultsDatabase::openChecked(path);
                ASSERT_TRUE(db) << db.error().sentence.toStdString();
                if (launch == 1) {
                    EXPECT_EQ(bool((*db)->damagedCopy()), c.copied);
                    if (c.copied) {
                        ASSERT_TRUE((*db)->damagedCopy());
                        EXPECT_EQ(test::fileBytes(*(*db)->damagedCopy()), damaged) << "the copy is the file as it was";
                    }
                    EXPECT_EQ((*db)->unreadable().noneRead, c.kept == Kept::none);
                    qsizetype kept = 0;
                    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
                        if (const auto value = (*db)->dataValue(it.key())) {
                            EXPECT_EQ(*value, it.value()) << it.key().toStdString();
                            ++kept;
                        }
                    }
                    if (c.kept == Kept::every)
                        EXPECT_EQ(kept, stored.size());
                    else if (c.kept == Kept::some)
                        EXPECT_GT(kept, 0);
                    else
                        EXPECT_EQ(kept, 0);
                    ASSERT_TRUE((*db)->setValue(QStringLiteral("Orlentis.saved"), DefaultsDatabase::Value::fromData("after")));
                } else {
                    EXPECT_FALSE((*db)->damagedCopy());
                    EXPECT_FALSE((*db)->unreadable().noneRead);
                    EXPECT_EQ((*db)->dataValue(QStringLiteral("Orlentis.saved")), QByteArray("after"));
                }
                ASSERT_TRUE((*db)->settleIntoFile());
            }
            EXPECT_EQ(integrityOf(path), QStringLiteral("ok"));
            EXPECT_EQ(copies().size(), c.copied ? 1 : 0);
        }
    }
}

// A list on several overflow pages whose chain breaks at a damaged page: its readable beginning (the
// part on its own page and the pages before the damaged one) is carried, for the store to keep the
// elements it holds whole. In a table keyed by its text the list's row may stand on a leaf or on
// the page above the leaves, as it does among a library's many small rows. A file cut short at that
// page breaks the chain at its end: the pages before the cut are the list's all the same.
TEST(DefaultsDatabase, TheReadableBeginningOfAListWhoseChainBreaksIsCarried)
{
    const struct {
        const char* name;
        int smallRows; // written on either side of the list after it
        char pageKind; // of the page holding the list's row
        bool cut;      // the file ends before the page, instead of the page being written over
    } cases[] = {
        {"on a leaf", 0, 0x0A, false},
        {"above the leaves", 30, 0x02, false},
        {"on a leaf, the file cut short", 0, 0x0A, true},
    };
    QByteArray list = "[";
    for (int index = 0; index < 40; ++index)
        list += (index ? "," : "") + QByteArray("{\"id\":") + QByteArray::number(index) + ",\"name\":\"Camera " + QByteArray::number(index)
            + "\",\"url\":\"" + QByteArray(420, 'u') + "\"}";
    list += "]";
    const QByteArray blob(19000, 'b');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = test::temporaryHome() + QStringLiteral("/broken-chain-%1-%2/defaults.sqlite").arg(c.smallRows).arg(c.cut);
        {
            auto db = DefaultsDatabase::open(path);
            ASSERT_TRUE(db);
            ASSERT_TRUE((*db)->setValue(kCameraList, DefaultsDatabase::Value::fromData(list)));
            for (int index = 0; index < c.smallRows; ++index) {
                for (const char* scope : {"Orlentis.camera.", "Orlentis.store."})
                    ASSERT_TRUE((*db)->setValue(QString::fromLatin1(scope) + QStringLiteral("%1").arg(index, 4, 10, QLatin1Char('0')),
                                                DefaultsDatabase::Value::fromData(QByteArray(60, 's'))));
            }
            ASSERT_TRUE((*db)->setValue(QStringLiteral("Orlentis.blob"), DefaultsDatabase::Value::fromData(blob)));
            ASSERT_TRUE((*db)->setValue(QStringLiteral("Orlentis.small"), DefaultsDatabase::Value::fromData("kept")));
            ASSERT_TRUE((*db)->settleIntoFile());
        }
        const int pageSize = test::pageSizeOf(test::fileBytes(path));
        ASSERT_EQ(test::fileBytes(path).at((test::pageHolding(path, kCameraList.toUtf8()) - 1) * pageSize), c.pageKind)
            << "the list's row stands where the case says";
        const int broken = test::pageHolding(path, "\"name\":\"Camera 20\"");
        if (c.cut) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.resize(qint64(broken - 1) * pageSize));
        } else {
            ASSERT_TRUE(test::damagePage(path, broken));
        }
        auto db = DefaultsDatabase::openChecked(path);
        ASSERT_TRUE(db) << db.error().sentence.toStdString();
        EXPECT_EQ((*db)->unreadable().partial, QStringList{kCameraList});
        // Cut short, the blob written after the list keeps its row on the leaf and loses its pages.
        EXPECT_EQ((*db)->unreadable().keys, c.cut ? QStringList{QStringLiteral("Orlentis.blob")} : QStringList());
        const auto carried = (*db)->dataValue(kCameraList);
        ASSERT_TRUE(carried);
        EXPECT_TRUE(list.startsWith(*carried)) << "the beginning as it was written, no bytes of the damaged page";
        EXPECT_GT(carried->size(), 2 * pageSize) << "the row's own part and the pages before the damaged one";
        if (c.cut)
            continue; // the rows written after the list were on the pages cut off
        EXPECT_EQ((*db)->dataValue(QStringLiteral("Orlentis.blob")), blob);
        EXPECT_LT(carried->size(), list.size());
        EXPECT_EQ((*db)->dataValue(QStringLiteral("Orlentis.small")), QByteArray("kept"));
        EXPECT_EQ((*db)->keys(QStringLiteral("Orlentis.store.")).value_or(QStringList()).size(), c.smallRows);
    }
}

// Of four damages in a row, the copy of the first (the one holding the list its mend left out) is
// not the one that goes to make room: the copies that hold nothing their mends did not carry go first.
TEST(DefaultsDatabase, TheCopyThatHoldsWhatAMendLeftOutOutlivesTheOthers)
{
    const QString folder = test::temporaryHome() + QStringLiteral("/four-damages");
    const QString path = folder + QStringLiteral("/defaults.sqlite");
    ASSERT_EQ(writeSettingsFile(path).size(), 121);
    QStringList made;
    for (int damage = 1; damage <= 4; ++damage) {
        SCOPED_TRACE(damage);
        if (damage == 1) {
            ASSERT_TRUE(test::damagePage(path, test::pageHolding(path, "Last Overflow Marker")));
        } else {
            // A page freed since, written over: nothing is lost with it.
            {
                auto db = DefaultsDatabase::openChecked(path);
                ASSERT_TRUE(db);
                ASSERT_TRUE((*db)->setValue(QStringLiteral("Orlentis.round"), DefaultsDatabase::Value::fromInteger(damage)));
                ASSERT_TRUE((*db)->setValue(QStringLiteral("Orlentis.gone"), DefaultsDatabase::Value::fromData(QByteArray(9000, 'g'))));
                ASSERT_TRUE((*db)->remove(QStringLiteral("Orlentis.gone")));
                ASSERT_TRUE((*db)->settleIntoFile());
            }
            ASSERT_TRUE(test::damagePage(path, test::firstFreePage(path)));
        }
        auto db = DefaultsDatabase::openChecked(path);
        ASSERT_TRUE(db);
        ASSERT_TRUE((*db)->damagedCopy());
        EXPECT_EQ((*db)->unreadable().isEmpty(), damage != 1);
        made.append(*(*db)->damagedCopy());
        // Days apart, as damages are: the copies are told apart by their times.
        QFile copy(made.last());
        ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
        ASSERT_TRUE(copy.setFileTime(QDateTime::currentDateTime().addDays(damage - 10), QFileDevice::FileModificationTime));
    }
    const QStringList copies = QDir(folder).entryList({QStringLiteral("defaults.sqlite.damaged-*")}, QDir::Files);
    EXPECT_EQ(copies.size(), 3) << copies.join(u' ').toStdString();
    EXPECT_TRUE(QFileInfo::exists(made.first())) << "the copy holding the list the first mend left out is kept";
    EXPECT_FALSE(QFileInfo::exists(made[1])) << "the oldest copy that holds nothing more goes";
}

// A check that cannot run says nothing of the file: a file another connection holds locked past the
// wait is neither copied nor rewritten.
TEST(DefaultsDatabase, ACheckThatCannotRunIsNoDamage)
{
    const QString folder = test::temporaryHome() + QStringLiteral("/locked");
    const QString path = folder + QStringLiteral("/defaults.sqlite");
    ASSERT_EQ(writeSettingsFile(path).size(), 121);
    const QByteArray before = test::fileBytes(path);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &holder, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE; DELETE FROM defaults WHERE key = 'Orlentis.key.000';", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto opened = DefaultsDatabase::openChecked(path);
    // Opened or not, what is said is the lock: a file opened for reading only says why it takes no
    // writes, and one opened for writing as if nothing held it says nothing at all.
    const std::optional<DefaultsDatabase::OpenFailure> said = opened ? (*opened)->readOnly() : opened.error();
    EXPECT_FALSE(opened && (*opened)->damagedCopy()) << "damage is said";
    ASSERT_TRUE(said) << "opened for writing while another program holds the file locked";
    EXPECT_EQ(said->reason, DefaultsDatabase::OpenFailure::Reason::unavailable);
    EXPECT_EQ(said->sentence,
              QStringLiteral("The settings could not be opened because another program kept the settings file locked."))
        << said->sentence.toStdString();
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("defaults.sqlite.damaged-*")}, QDir::Files), QStringList());
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(test::fileBytes(path), before) << "the file is not rewritten";
}

// A copy kept with the write-ahead log of a run that was killed is still the copy of that damage
// once the log has gone into the file: what the two hold is compared, not their bytes.
TEST(DefaultsDatabase, ACopyKeptWithItsLogIsKnownByWhatItHolds)
{
    const QString folder = test::temporaryHome() + QStringLiteral("/damage-with-log");
    const QString path = folder + QStringLiteral("/defaults.sqlite");
    ASSERT_EQ(writeSettingsFile(path).size(), 121);
    ASSERT_TRUE(test::damagePage(path, test::pageHolding(path, "Middle Overflow Marker")));
    // The file and log as a killed run left them, and the copy of that pair an earlier launch kept.
    const QString copy = path + QStringLiteral(".damaged-") + QDate::currentDate().toString(Qt::ISODate);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; INSERT INTO defaults VALUES ('Orlentis.early', 0, x'6C61746532');", nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_TRUE(QFile::exists(path + QStringLiteral("-wal")));
        ASSERT_TRUE(QFile::copy(path, copy));
        ASSERT_TRUE(QFile::copy(path + QStringLiteral("-wal"), copy + QStringLiteral("-wal")));
        // That run's quit: the log goes into the file, which leaves WAL mode, so its bytes are no
        // longer the copy's.
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE;", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    ASSERT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
    ASSERT_NE(test::fileBytes(path), test::fileBytes(copy));

    auto db = DefaultsDatabase::openChecked(path);
    ASSERT_TRUE(db) << db.error().sentence.toStdString();
    EXPECT_EQ((*db)->damagedCopy(), copy) << "the damage already kept is not copied again";
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("defaults.sqlite.damaged-*")}, QDir::Files),
              (QStringList{QFileInfo(copy).fileName(), QFileInfo(copy).fileName() + QStringLiteral("-wal")}));
    EXPECT_EQ((*db)->dataValue(QStringLiteral("Orlentis.early")), QByteArray("late2"));
    EXPECT_EQ((*db)->unreadable().keys, QStringList{kCameraList});
}

// A log beside the file that is not its own (a backup of the file put back while the log of the
// file it replaced stayed) is never applied: the file is read as it is, the pair is kept, and what
// is said is that the log was left out, also where no new file can be written in its place (a disk
// that the copy filled). The log a killed run left beside its own file still is.
TEST(DefaultsDatabase, ALogOfAnotherFileIsLeftOutAndTheFileItselfIsReadWhole)
{
    const struct {
        const char* name;
        bool mendBlocked; // the new file cannot be made: a folder stands where it would be written
    } cases[] = {
        {"the file mended", false},
        {"no new file can be written", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = test::temporaryHome() + QStringLiteral("/foreign-log-%1").arg(c.mendBlocked);
        const QString path = folder + QStringLiteral("/defaults.sqlite");
        const QMap<QString, QByteArray> stored = writeSettingsFile(path);
        ASSERT_EQ(stored.size(), 121);
        const QString other = folder + QStringLiteral("/other/defaults.sqlite");
        const QString killed = folder + QStringLiteral("/killed/defaults.sqlite");
        {
            auto db = DefaultsDatabase::open(other);
            ASSERT_TRUE(db);
            for (int index = 0; index < 12; ++index)
                ASSERT_TRUE((*db)->setValue(QStringLiteral("Orlentis.other.%1").arg(index), DefaultsDatabase::Value::fromData(QByteArray(80, 'o'))));
            ASSERT_TRUE((*db)->setValue(kCameraList, DefaultsDatabase::Value::fromData("[]")));
            ASSERT_GT(QFileInfo(other + QStringLiteral("-wal")).size(), 0);
            ASSERT_TRUE(QFile::copy(other + QStringLiteral("-wal"), path + QStringLiteral("-wal")));
            // A run of the file itself killed with its last change still in its log.
            ASSERT_TRUE(QDir().mkpath(QFileInfo(killed).absolutePath()));
            ASSERT_TRUE(QFile::copy(other, killed));
            ASSERT_TRUE(QFile::copy(other + QStringLiteral("-wal"), killed + QStringLiteral("-wal")));
        }
        if (c.mendBlocked) {
            ASSERT_TRUE(QDir().mkpath(path + QStringLiteral(".mending")));
        }
        for (int launch = 1; launch <= 3; ++launch) {
            SCOPED_TRACE(launch);
            {
                auto db = DefaultsDatabase::openChecked(path);
                ASSERT_TRUE(db) << db.error().sentence.toStdString();
                if (launch == 1) {
                    ASSERT_TRUE((*db)->damagedCopy());
                    EXPECT_TRUE((*db)->unreadable().logLeftOut);
                    EXPECT_GT(QFileInfo(*(*db)->damagedCopy() + QStringLiteral("-wal")).size(), 0) << "the log is kept with the copy";
                } else {
                    EXPECT_FALSE((*db)->damagedCopy());
                }
                for (auto it = stored.cbegin(); it != stored.cend(); ++it)
                    EXPECT_EQ((*db)->dataValue(it.key()), it.value()) << it.key().toStdString();
                EXPECT_EQ((*db)->keys(QStringLiteral("Orlentis.other.")), QStringList());
                ASSERT_TRUE((*db)->setValue(QStringLiteral("Orlentis.launch.%1").arg(launch), DefaultsDatabase::Value::fromData("saved")));
                ASSERT_TRUE((*db)->settleIntoFile());
            }
            EXPECT_EQ(integrityOf(path), QStringLiteral("ok"));
        }

        auto db = DefaultsDatabase::openChecked(killed);
        ASSERT_TRUE(db) << db.error().sentence.toStdString();
        EXPECT_FALSE((*db)->damagedCopy());
        EXPECT_EQ((*db)->keys(QStringLiteral("Orlentis.other.")).value_or(QStringList()).size(), 12);
    }
}

namespace {

const QStringList kLeftByARun{QString(), QStringLiteral("-wal"), QStringLiteral("-log-owner")};

// The files a run of the settings file leaves as they lie while it is open (as a killed run leaves
// them), put at `into` under the same names; `sides` names which.
void keepAsTheyLie(const QString& path, const QString& into, const QStringList& sides = kLeftByARun)
{
    QDir().mkpath(QFileInfo(into).absolutePath());
    for (const QString& side : sides) {
        QFile::remove(into + side);
        if (QFileInfo::exists(path + side))
            QFile::copy(path + side, into + side);
    }
}

// Puts the files kept at `from` in place of the settings file's, as a person restoring them does.
void putBack(const QString& from, const QString& path, const QStringList& sides = kLeftByARun)
{
    for (const QString& side : sides) {
        QFile::remove(path + side);
        if (QFileInfo::exists(from + side))
            QFile::copy(from + side, path + side);
    }
    QFile::remove(path + QStringLiteral("-shm"));
}

// Opens the settings file, writes `values` and leaves the files as a killed run leaves them.
void runAndKill(const QString& path, const QString& scratch, const QMap<QString, QByteArray>& values)
{
    {
        auto db = DefaultsDatabase::openChecked(path);
        ASSERT_TRUE(db) << db.error().sentence.toStdString();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            ASSERT_TRUE((*db)->setValue(it.key(), DefaultsDatabase::Value::fromData(it.value())));
        keepAsTheyLie(path, scratch);
    }
    putBack(scratch, path);
    ASSERT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
}

} // namespace

// Beside a file still in WAL mode, a killed run's own log is applied at every launch, also where
// the record of its owner is missing (a file of the previous release) or ends before the log's
// salts (killed between the log's first commit and the record); a log left beside a file put back
// from a backup, or another file's log beside this one, is left out, kept with the copy and said.
TEST(DefaultsDatabase, ALogIsAppliedOnlyToTheFileItsOwnerRecordNames)
{
    enum class Record { kept, missing, withoutSalts };
    const struct {
        const char* name;
        Record record;
    } own[] = {{"the killed run's own log", Record::kept},
               {"no record beside it", Record::missing},
               {"the record ends before the log's salts", Record::withoutSalts}};
    int number = 0;
    for (const auto& c : own) {
        SCOPED_TRACE(c.name);
        const QString folder = test::temporaryHome() + QStringLiteral("/own-log-%1").arg(++number);
        const QString path = folder + QStringLiteral("/defaults.sqlite");
        const QString record = path + QStringLiteral("-log-owner");
        const QMap<QString, QByteArray> stored = writeSettingsFile(path);
        ASSERT_EQ(stored.size(), 121);
        const auto kill = [&](int run) {
            runAndKill(path, folder + QStringLiteral("/killed/defaults.sqlite"), {{QStringLiteral("Orlentis.run.%1").arg(run), "last"}});
            if (c.record == Record::missing)
                QFile::remove(record);
            if (c.record == Record::withoutSalts) {
                QByteArray text = test::fileBytes(record);
                const qsizetype salts = text.indexOf("salts ");
                ASSERT_GT(salts, 0);
                text.truncate(salts);
                QFile file(record);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size());
            }
        };
        kill(0);
        ASSERT_FALSE(HasFatalFailure());
        for (int launch = 1; launch <= 3; ++launch) {
            SCOPED_TRACE(launch);
            ASSERT_EQ(test::fileBytes(path).mid(18, 2), QByteArray("\x02\x02")) << "the file is still in WAL mode";
            {
                auto db = DefaultsDatabase::openChecked(path);
                ASSERT_TRUE(db) << db.error().sentence.toStdString();
                EXPECT_FALSE((*db)->damagedCopy());
                EXPECT_FALSE((*db)->unreadable().logLeftOut);
                for (auto it = stored.cbegin(); it != stored.cend(); ++it)
                    EXPECT_EQ((*db)->dataValue(it.key()), it.value()) << it.key().toStdString();
                EXPECT_EQ((*db)->keys(QStringLiteral("Orlentis.run.")).value_or(QStringList()).size(), launch) << "the log was applied";
            }
            kill(launch);
            ASSERT_FALSE(HasFatalFailure());
            EXPECT_EQ(integrityOf(path), QStringLiteral("ok"));
        }
    }

    using Setup = void (*)(const QString& path, const QString& folder);
    const struct {
        const char* name;
        Setup setup;
    } foreign[] = {
        // The backup was copied during an earlier run, and a later run was killed: its log stays.
        {"a file put back from a backup beside the log of a later run",
         [](const QString& path, const QString& folder) {
             const QString backup = folder + QStringLiteral("/backup/defaults.sqlite");
             runAndKill(path, folder + QStringLiteral("/killed/defaults.sqlite"), {{QStringLiteral("Orlentis.early"), "early"}});
             keepAsTheyLie(path, backup);
             runAndKill(path, folder + QStringLiteral("/killed/defaults.sqlite"), {{kCameraList, "[]"}, {QStringLiteral("Orlentis.later"), "later"}});
             putBack(backup, path, {QString()});
         }},
        {"a file and its record put back from a backup beside the log of a later run",
         [](const QString& path, const QString& folder) {
             const QString backup = folder + QStringLiteral("/backup/defaults.sqlite");
             runAndKill(path, folder + QStringLiteral("/killed/defaults.sqlite"), {{QStringLiteral("Orlentis.early"), "early"}});
             keepAsTheyLie(path, backup);
             runAndKill(path, folder + QStringLiteral("/killed/defaults.sqlite"), {{kCameraList, "[]"}, {QStringLiteral("Orlentis.later"), "later"}});
             putBack(backup, path, {QString(), QStringLiteral("-log-owner")});
         }},
        {"the log of another settings file beside a killed run's file",
         [](const QString& path, const QString& folder) {
             const QString other = folder + QStringLiteral("/other/defaults.sqlite");
             ASSERT_EQ(writeSettingsFile(other).size(), 121);
             runAndKill(other, folder + QStringLiteral("/other-killed/defaults.sqlite"), {{kCameraList, "[]"}, {QStringLiteral("Orlentis.later"), "later"}});
             runAndKill(path, folder + QStringLiteral("/killed/defaults.sqlite"), {{QStringLiteral("Orlentis.early"), "early"}});
             QFile::remove(path + QStringLiteral("-wal"));
             QFile::copy(other + QStringLiteral("-wal"), path + QStringLiteral("-wal"));
         }},
    };
    for (const auto& c : foreign) {
        SCOPED_TRACE(c.name);
        const QString folder = test::temporaryHome() + QStringLiteral("/foreign-wal-log-%1").arg(++number);
        const QString path = folder + QStringLiteral("/defaults.sqlite");
        const QMap<QString, QByteArray> stored = writeSettingsFile(path);
        ASSERT_EQ(stored.size(), 121);
        c.setup(path, folder);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(test::fileBytes(path).mid(18, 2), QByteArray("\x02\x02")) << "the file is still in WAL mode";
        ASSERT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
        for (int launch = 1; launch <= 3; ++launch) {
            SCOPED_TRACE(launch);
            {
                auto db = DefaultsDatabase::openChecked(path);
                ASSERT_TRUE(db) << db.error().sentence.toStdString();
                const std::optional<QString> copy = (*db)->damagedCopy();
                if (launch == 1) {
                    EXPECT_TRUE((*db)->unreadable().logLeftOut);
                    EXPECT_TRUE(copy && QFileInfo(*copy + QStringLiteral("-wal")).size() > 0) << "the log is kept with the copy";
                    // A copy that holds another file's log outlives the copies of mends that lost nothing.
                    const auto kept = copy ? DefaultsSalvage::read(*copy) : std::nullopt;
                    EXPECT_TRUE(kept && kept->unreadable().logLeftOut) << "the copy, read again, leaves the log out too";
                } else {
                    EXPECT_FALSE(copy);
                }
                for (auto it = stored.cbegin(); it != stored.cend(); ++it)
                    EXPECT_EQ((*db)->dataValue(it.key()), it.value()) << it.key().toStdString();
                EXPECT_FALSE((*db)->value(QStringLiteral("Orlentis.later"))) << "nothing of the other log is read";
                ASSERT_TRUE((*db)->setValue(QStringLiteral("Orlentis.launch.%1").arg(launch), DefaultsDatabase::Value::fromData("saved")));
                EXPECT_EQ((*db)->keys(QStringLiteral("Orlentis.launch.")).value_or(QStringList()).size(), launch) << "saves hold";
                ASSERT_TRUE((*db)->settleIntoFile());
            }
            EXPECT_EQ(integrityOf(path), QStringLiteral("ok"));
        }
    }
}

// Another connection that opens the file renews its identity; the log the first connection
// begins after that is still the file's own when that run is killed.
TEST(DefaultsDatabase, ALogBegunAfterAnotherConnectionRenewedTheFileIsStillItsOwn)
{
    const QString folder = test::temporaryHome() + QStringLiteral("/renewed-by-another");
    const QString path = folder + QStringLiteral("/defaults.sqlite");
    const QString killed = folder + QStringLiteral("/killed/defaults.sqlite");
    {
        auto db = DefaultsDatabase::openChecked(path);
        ASSERT_TRUE(db);
        ASSERT_TRUE((*db)->setValue(QStringLiteral("Orlentis.first"), DefaultsDatabase::Value::fromData("1")));
        ASSERT_TRUE(DefaultsDatabase::openChecked(path));
        ASSERT_TRUE((*db)->setValue(QStringLiteral("Orlentis.after"), DefaultsDatabase::Value::fromData("2")));
        keepAsTheyLie(path, killed);
    }
    putBack(killed, path);
    ASSERT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
    auto db = DefaultsDatabase::openChecked(path);
    ASSERT_TRUE(db) << db.error().sentence.toStdString();
    EXPECT_FALSE((*db)->damagedCopy());
    EXPECT_EQ((*db)->dataValue(QStringLiteral("Orlentis.after")), QByteArray("2"));
}

// A write the disk refuses (the write-ahead log made immutable) says what failed in words, never
// SQLite's number, and leaves the stored value.
TEST(DefaultsDatabase, AWriteTheDiskRefusesSaysWhatFailed)
{
    const QString path = test::temporaryHome() + QStringLiteral("/refused/defaults.sqlite");
    auto db = DefaultsDatabase::open(path);
    ASSERT_TRUE(db);
    ASSERT_TRUE((*db)->setValue(QStringLiteral("Orlentis.kept"), DefaultsDatabase::Value::fromString(QStringLiteral("before"))));
    // A file size limit refuses the write for any user, root included, as the application meets it.
    const auto written = [&] {
        const test::FileSizeLimit limit;
        return (*db)->setValue(QStringLiteral("Orlentis.kept"), DefaultsDatabase::Value::fromString(QString(5000, u'x')));
    }();
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().toStdString(),
              "The settings could not be saved because the settings file cannot grow past the file size limit set for Orlentis (ulimit -f).");
    EXPECT_EQ((*db)->stringValue(QStringLiteral("Orlentis.kept")), QStringLiteral("before"));
}

// A full disk (a size limit here) refuses a write with the person's sentence and leaves the stored
// value as it was.
TEST(DefaultsDatabase, AFullDiskRefusesAWriteAndKeepsTheStoredValue)
{
    auto db = DefaultsDatabase::open(test::temporaryHome() + QStringLiteral("/full/defaults.sqlite"));
    ASSERT_TRUE(db);
    ASSERT_TRUE((*db)->setValue(QStringLiteral("Orlentis.kept"), DefaultsDatabase::Value::fromString(QStringLiteral("before"))));
    test::fillToLimit(**db);
    const auto written = (*db)->setValue(QStringLiteral("Orlentis.kept"), DefaultsDatabase::Value::fromString(QString(5000, u'x')));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), QStringLiteral("The settings could not be saved because the disk is full."));
    EXPECT_EQ((*db)->stringValue(QStringLiteral("Orlentis.kept")), QStringLiteral("before"));
}

// A sound file that can be read but not written (its mode, the file size limit, also below the
// file's own size) opens for reading: what it holds is read, every write fails with the reason,
// and the file is left byte for byte as it was. Another file's log beside it is not read with it.
TEST(DefaultsDatabase, AFileThatCanBeReadButNotWrittenOpensForReading)
{
    const struct {
        const char* name;
        bool readOnlyMode;
        rlim_t sizeLimit; // RLIM_INFINITY: none
        const char* why;
        const char* saving;
        bool folderReadOnly = false; // the folder at 0500
        bool foreignLog = false; // a log of another settings file lies beside it
    } cases[] = {
        {"mode 0400", true, RLIM_INFINITY, "Orlentis is allowed to read the settings file but not to write it.",
         "The settings could not be saved because Orlentis is not allowed to write the settings file."},
        {"folder 0500, file 0600", false, RLIM_INFINITY,
         "Orlentis is allowed to read the settings file but not to write in the settings folder, which it needs "
         "beside the file.",
         "The settings could not be saved because Orlentis is not allowed to write in the settings folder.", true},
        {"folder 0500, file 0400", true, RLIM_INFINITY,
         "Orlentis is allowed to read the settings file but not to write it or in its folder.",
         "The settings could not be saved because Orlentis is not allowed to write in the settings folder.", true},
        {"ulimit -f 0", false, 0,
         "The settings file cannot be written: it cannot grow past the file size limit set for Orlentis (ulimit -f).",
         "The settings could not be saved because the settings file cannot grow past the file size limit set for "
         "Orlentis (ulimit -f)."},
        {"ulimit -f below the file", false, 10000 / 512,
         "The settings file cannot be written: it cannot grow past the file size limit set for Orlentis (ulimit -f).",
         "The settings could not be saved because the settings file cannot grow past the file size limit set for "
         "Orlentis (ulimit -f)."},
        {"mode 0400, another file's log beside it", true, RLIM_INFINITY,
         "Orlentis is allowed to read the settings file but not to write it.",
         "The settings could not be saved because Orlentis is not allowed to write the settings file.", false, true},
        {"ulimit -f below the file, another file's log beside it", false, 10000 / 512,
         "The settings file cannot be written: it cannot grow past the file size limit set for Orlentis (ulimit -f).",
         "The settings could not be saved because the settings file cannot grow past the file size limit set for "
         "Orlentis (ulimit -f).", false, true},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = test::temporaryHome() + QStringLiteral("/readable-%1/defaults.sqlite").arg(++run);
        {
            auto made = DefaultsDatabase::open(path);
            ASSERT_TRUE(made);
            for (int index = 0; index < 40; ++index)
                ASSERT_TRUE((*made)->setValue(QStringLiteral("Orlentis.camera.%1").arg(index),
                                              DefaultsDatabase::Value::fromString(QString(400, u'c'))));
            ASSERT_TRUE((*made)->settleIntoFile());
        }
        if (c.foreignLog) {
            auto other = DefaultsDatabase::open(QFileInfo(path).absolutePath() + QStringLiteral("/other/defaults.sqlite"));
            ASSERT_TRUE(other);
            ASSERT_TRUE((*other)->setValue(QStringLiteral("Orlentis.camera.39"), DefaultsDatabase::Value::fromString(QStringLiteral("other"))));
            ASSERT_TRUE((*other)->setValue(QStringLiteral("Orlentis.other"), DefaultsDatabase::Value::fromString(QStringLiteral("other"))));
            ASSERT_TRUE(QFile::copy((*other)->path() + QStringLiteral("-wal"), path + QStringLiteral("-wal")));
        }
        const QByteArray before = test::fileBytes(path);
        ASSERT_GT(before.size(), 10000);
        std::optional<test::ReadOnlyFile> mode;
        if (c.readOnlyMode)
            mode.emplace(path);
        const QString folder = QFileInfo(path).absolutePath();
        if (c.folderReadOnly) {
            ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        }
        std::optional<test::FileSizeLimit> limit;
        if (c.sizeLimit != RLIM_INFINITY) {
            limit.emplace();
            // The limit in bytes, as `ulimit -f` gives it in blocks of 512.
            rlimit set{};
            ::getrlimit(RLIMIT_FSIZE, &set);
            set.rlim_cur = c.sizeLimit * 512;
            ::setrlimit(RLIMIT_FSIZE, &set);
        }
        auto opened = DefaultsDatabase::openChecked(path);
        ASSERT_TRUE(opened) << opened.error().sentence.toStdString();
        auto& db = **opened;
        ASSERT_TRUE(db.readOnly());
        EXPECT_EQ(db.readOnly()->sentence.toStdString(), c.why);
        EXPECT_EQ(db.stringValue(QStringLiteral("Orlentis.camera.39")), QString(400, u'c')) << "what it holds is read";
        EXPECT_EQ(db.keys(QStringLiteral("Orlentis.camera.")).value_or(QStringList()).size(), 40);
        EXPECT_FALSE(db.value(QStringLiteral("Orlentis.other"))) << "nothing of the other file's log";
        EXPECT_EQ(db.unreadable().logLeftOut, c.foreignLog);
        const auto written = db.setValue(QStringLiteral("Orlentis.camera.0"), DefaultsDatabase::Value::fromString(QStringLiteral("x")));
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().toStdString(), c.saving);
        EXPECT_TRUE(db.settleIntoFile());
        opened = std::unexpected(DefaultsDatabase::OpenFailure{});
        limit.reset();
        mode.reset();
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(test::fileBytes(path), before) << "the file is left as it was";
    }
}

// A settings file on a file system mounted read-only is read, and its refused saves say the file
// system: its mode would let it be written.
TEST(DefaultsDatabase, ASettingsFileOnAReadOnlyFileSystemSaysSo)
{
    const QString folder = test::temporaryHome() + QStringLiteral("/read-only-mount");
    const QString path = folder + QStringLiteral("/defaults.sqlite");
    {
        auto made = DefaultsDatabase::open(path);
        ASSERT_TRUE(made);
        ASSERT_TRUE((*made)->setValue(QStringLiteral("Orlentis.kept"), DefaultsDatabase::Value::fromString(QStringLiteral("yes"))));
        ASSERT_TRUE((*made)->settleIntoFile());
    }
    // The mount is made in a mount namespace of a child of its own, so nothing outside sees it.
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(channel[0]);
        const QByteArray native = QFile::encodeName(folder);
        QByteArray said;
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount(native.constData(), native.constData(), nullptr, MS_BIND, nullptr) != 0
            || ::mount(nullptr, native.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            said = "skip";
        } else if (auto opened = DefaultsDatabase::openChecked(path); !opened) {
            said = "not opened: " + opened.error().sentence.toUtf8();
        } else {
            const auto written = (*opened)->setValue(QStringLiteral("Orlentis.kept"), DefaultsDatabase::Value::fromString(QStringLiteral("no")));
            said = ((*opened)->readOnly() ? (*opened)->readOnly()->sentence.toUtf8() : QByteArray("writable")) + '\n'
                + (*opened)->stringValue(QStringLiteral("Orlentis.kept")).value_or(QString()).toUtf8() + '\n'
                + (written ? QByteArray("saved") : written.error().toUtf8());
        }
        [[maybe_unused]] const auto sent = ::write(channel[1], said.constData(), size_t(said.size()));
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray said;
    char buffer[512];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, got);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (said == "skip")
        GTEST_SKIP() << "no mount namespace can be made here";
    EXPECT_EQ(said.toStdString(), "The settings file cannot be written: it is on a read-only file system.\n"
                                  "yes\n"
                                  "The settings could not be saved because the settings file is on a read-only file system.");
}

// The path an alert named keeps naming that copy: when the oldest copies go to make room, their
// names are not given to the copies after them.
TEST(DefaultsDatabase, ACopysNameIsNeverGivenToALaterCopy)
{
    const QString path = test::temporaryHome() + QStringLiteral("/config/Orlentis/defaults.sqlite");
    QStringList named;
    for (int damage = 0; damage < 6; ++damage) {
        SCOPED_TRACE(damage);
        auto db = DefaultsDatabase::openChecked(path);
        ASSERT_TRUE(db);
        ASSERT_TRUE((*db)->setValue(QStringLiteral("Orlentis.damage.%1").arg(damage), DefaultsDatabase::Value::fromData("{}")));
        const auto copy = (*db)->keepDamagedCopy();
        ASSERT_TRUE(copy) << copy.error().toStdString();
        EXPECT_FALSE(named.contains(*copy)) << copy->toStdString();
        named.append(*copy);
    }
    EXPECT_TRUE(QFileInfo::exists(named.last()));
}

// One cell of the first leaf written over in a single byte (its record's sizes, its key or the
// serial type after the key), or a key garbled so that it stays in order and the file's check
// passes: the row it touches may be lost, but never more than the cells around it, and every row
// that is not kept is named or said as a row whose name could not be read.
TEST(DefaultsDatabase, ACellWrittenOverInsideALeafCostsItsRowAndEveryOtherLossIsSaid)
{
    const struct {
        const char* name;
        int cell;   // of the leaf holding Orlentis.key.000, in the order of its cell pointers
        int offset; // from the cell's start (its payload size, record header size, serial types, key); in the key where the check passes
        char byte;
        bool checkPasses; // before the program reads it, SQLite's full check finds nothing
    } cases[] = {
        {"the first cell's payload size", 0, 0, char(0xA5), false},
        {"a key's serial type, made NULL", 3, 2, char(0x00), false},
        {"the serial type after a key", 3, 3, char(0xFF), false},
        {"a key's byte, made NUL", 3, 10, char(0x00), false},
        // Orlentis.key.069 as "Orlentis.key.06\xFF" and Orlentis.key.060 as "Orlentis.key.06\x01": still in order.
        {"a key's last byte, not UTF-8 and in order", 69, 15, char(0xFF), true},
        {"a key's last byte, a control byte in order", 60, 15, char(0x01), true},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = test::temporaryHome() + QStringLiteral("/cell-%1/defaults.sqlite").arg(++number);
        const QMap<QString, QByteArray> stored = writeSettingsFile(path);
        ASSERT_EQ(stored.size(), 121);
        QByteArray bytes = test::fileBytes(path);
        const int pageSize = test::pageSizeOf(bytes);
        qint64 at = 0;
        if (c.checkPasses) {
            const QString key = QStringLiteral("Orlentis.key.%1").arg(c.cell, 3, 10, QLatin1Char('0'));
            at = bytes.indexOf(key.toUtf8(), pageSize) + c.offset;
        } else {
            const qint64 leaf = qint64(test::pageHolding(path, "Orlentis.key.000") - 1) * pageSize;
            ASSERT_EQ(bytes.at(leaf), char(0x0A)) << "a leaf";
            at = leaf + ((uchar(bytes[leaf + 8 + 2 * c.cell]) << 8) | uchar(bytes[leaf + 9 + 2 * c.cell])) + c.offset;
        }
        ASSERT_GT(at, pageSize);
        bytes[at] = c.byte;
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        }
        ASSERT_EQ(integrityOf(path) == QStringLiteral("ok"), c.checkPasses);
        auto db = DefaultsDatabase::openChecked(path);
        ASSERT_TRUE(db) << db.error().sentence.toStdString();
        EXPECT_TRUE((*db)->damagedCopy()) << "the damage is found and kept";
        const DefaultsDatabase::Unreadable& unreadable = (*db)->unreadable();
        qsizetype kept = 0;
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            if ((*db)->dataValue(it.key()) == it.value())
                ++kept;
            else
                EXPECT_TRUE(unreadable.unnamedRows || unreadable.keys.contains(it.key())) << it.key().toStdString() << " is lost unsaid";
        }
        EXPECT_GE(kept, stored.size() - 2) << "the rows after the damaged cell are read";
        EXPECT_EQ(integrityOf(path), QStringLiteral("ok"));
    }
}

namespace {

// SQLite's own files as a failing disk gives them: reads of the database file from `readFrom` on,
// or every write to it, fail with an error of the disk. Registered as the default while it lives.
class FailingDisk {
public:
    FailingDisk(const QString& path, qint64 readFrom, bool writes)
    {
        s_path = QFile::encodeName(path);
        s_readFrom = readFrom;
        s_writes = writes;
        s_base = sqlite3_vfs_find(nullptr);
        m_vfs = *s_base;
        m_vfs.zName = "failing-disk";
        m_vfs.szOsFile = int(sizeof(File)) + s_base->szOsFile;
        m_vfs.xOpen = &FailingDisk::open;
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~FailingDisk()
    {
        sqlite3_vfs_unregister(&m_vfs);
        sqlite3_vfs_register(s_base, 1);
    }
    FailingDisk(const FailingDisk&) = delete;
    FailingDisk& operator=(const FailingDisk&) = delete;

private:
    struct File {
        sqlite3_file base;         // this file's methods
        bool failing;              // the database file itself, not its log or journal
        sqlite3_file* real;        // the base VFS's file, in the bytes after this struct
    };

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
    {
        auto* wrapper = reinterpret_cast<File*>(file);
        wrapper->real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
        wrapper->failing = name && (flags & SQLITE_OPEN_MAIN_DB) && QByteArray(name) == s_path;
        file->pMethods = nullptr;
        const int opened = s_base->xOpen(s_base, name, wrapper->real, flags, outFlags);
        if (opened != SQLITE_OK)
            return opened;
        static sqlite3_io_methods methods{};
        methods = *wrapper->real->pMethods;
        methods.xClose = [](sqlite3_file* f) {
            auto* w = reinterpret_cast<File*>(f);
            return w->real->pMethods->xClose(w->real);
        };
        methods.xRead = [](sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
            auto* w = reinterpret_cast<File*>(f);
            if (w->failing && s_readFrom >= 0 && offset + amount > s_readFrom)
                return SQLITE_IOERR_READ;
            return w->real->pMethods->xRead(w->real, buffer, amount, offset);
        };
        methods.xWrite = [](sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
            auto* w = reinterpret_cast<File*>(f);
            if (w->failing && s_writes)
                return SQLITE_IOERR_WRITE;
            return w->real->pMethods->xWrite(w->real, buffer, amount, offset);
        };
        methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) { auto* w = reinterpret_cast<File*>(f); return w->real->pMethods->xTruncate(w->real, size); };
        methods.xSync = [](sqlite3_file* f, int flags) { auto* w = reinterpret_cast<File*>(f); return w->real->pMethods->xSync(w->real, flags); };
        methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) { auto* w = reinterpret_cast<File*>(f); return w->real->pMethods->xFileSize(w->real, size); };
        methods.xLock = [](sqlite3_file* f, int lock) { auto* w = reinterpret_cast<File*>(f); return w->real->pMethods->xLock(w->real, lock); };
        methods.xUnlock = [](sqlite3_file* f, int lock) { auto* w = reinterpret_cast<File*>(f); return w->real->pMethods->xUnlock(w->real, lock); };
        methods.xCheckReservedLock = [](sqlite3_file* f, int* out) { auto* w = reinterpret_cast<File*>(f); return w->real->pMethods->xCheckReservedLock(w->real, out); };
        methods.xFileControl = [](sqlite3_file* f, int op, void* arg) { auto* w = reinterpret_cast<File*>(f); return w->real->pMethods->xFileControl(w->real, op, arg); };
        methods.xSectorSize = [](sqlite3_file* f) { auto* w = reinterpret_cast<File*>(f); return w->real->pMethods->xSectorSize(w->real); };
        methods.xDeviceCharacteristics = [](sqlite3_file* f) { auto* w = reinterpret_cast<File*>(f); return w->real->pMethods->xDeviceCharacteristics(w->real); };
        methods.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** out) { auto* w = reinterpret_cast<File*>(f); return w->real->pMethods->xShmMap(w->real, page, size, extend, out); };
        methods.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) { auto* w = reinterpret_cast<File*>(f); return w->real->pMethods->xShmLock(w->real, offset, n, flags); };
        methods.xShmBarrier = [](sqlite3_file* f) { auto* w = reinterpret_cast<File*>(f); w->real->pMethods->xShmBarrier(w->real); };
        methods.xShmUnmap = [](sqlite3_file* f, int deleteFlag) { auto* w = reinterpret_cast<File*>(f); return w->real->pMethods->xShmUnmap(w->real, deleteFlag); };
        methods.xFetch = nullptr;
        methods.xUnfetch = nullptr;
        methods.iVersion = std::min(methods.iVersion, 2);
        file->pMethods = &methods;
        return SQLITE_OK;
    }

    static inline QByteArray s_path;
    static inline qint64 s_readFrom = -1;
    static inline bool s_writes = false;
    static inline sqlite3_vfs* s_base = nullptr;
    sqlite3_vfs m_vfs{};
};

} // namespace

// An error of the disk, not of the file: a page the disk will not give at the launch's check, or a
// write it refuses while the file is set up, is said as the disk's error. Nothing is copied or
// mended, the file is left as it was, and nothing is called damaged.
TEST(DefaultsDatabase, AnErrorOfTheDiskIsSaidAsTheDisksAndNotAsDamage)
{
    const struct {
        const char* name;
        bool readError; // from the camera list's pages on; else every write to the file
        const char* said;
    } cases[] = {
        {"a read error under the camera list", true, "The settings could not be opened because the settings file could not be read from the disk."},
        {"a write error while the file is set up", false,
         "The settings could not be opened because the settings file could not be written to the disk."},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = test::temporaryHome() + QStringLiteral("/failing-disk-%1").arg(++number);
        const QString path = folder + QStringLiteral("/defaults.sqlite");
        ASSERT_EQ(writeSettingsFile(path).size(), 121);
        const QByteArray before = test::fileBytes(path);
        const int pageSize = test::pageSizeOf(before);
        const qint64 readFrom = c.readError ? qint64(test::pageHolding(path, "Middle Overflow Marker") - 1) * pageSize : -1;
        for (int launch = 1; launch <= 2; ++launch) {
            SCOPED_TRACE(launch);
            FailingDisk disk(path, readFrom, !c.readError);
            auto db = DefaultsDatabase::openChecked(path);
            ASSERT_FALSE(db);
            EXPECT_NE(db.error().reason, DefaultsDatabase::OpenFailure::Reason::damaged);
            EXPECT_EQ(db.error().sentence.toStdString(), c.said);
        }
        EXPECT_EQ(QDir(folder).entryList({QStringLiteral("defaults.sqlite.damaged-*")}, QDir::Files), QStringList()) << "no copy";
        EXPECT_EQ(test::fileBytes(path), before);
    }
}
