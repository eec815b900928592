#include "Platform/DefaultsDatabase.h"

#include "Support/FileSizeLimit.h"
#include "Support/SettingsFileConditions.h"
#include "Support/TestEnvironment.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <limits>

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
        {test::SettingsFileCondition::truncated, Reason::damaged,
         "The settings could not be opened because the settings file is damaged."},
        {test::SettingsFileCondition::garbageHeader, Reason::damaged,
         "The settings could not be opened because the settings file is damaged."},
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
            readOnly.emplace(path);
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
    ASSERT_TRUE(test::damage(standard, test::SettingsFileCondition::garbageHeader));
    EXPECT_FALSE(DefaultsDatabase::standard());
    ASSERT_TRUE(DefaultsDatabase::standardFailure());
    EXPECT_EQ(DefaultsDatabase::standardFailure()->reason, Reason::damaged);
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
    const auto opened = DefaultsDatabase::openChecked(path);
    const QFile::Permissions after = QFileInfo(folder).permissions();
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().reason, DefaultsDatabase::OpenFailure::Reason::noPermission);
    EXPECT_FALSE(after & QFile::WriteOwner) << "the owner's write right stays taken";
    EXPECT_EQ(test::fileBytes(path), before);

    // An owner's 0755 folder is tightened to 0700.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                  | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    ASSERT_TRUE(DefaultsDatabase::openChecked(path));
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

// A folder the owner took the write right from is said as the folder, with what is true of the
// file in it: there and writable, or not there yet.
TEST(DefaultsDatabase, AReadOnlyFolderIsSaidAsTheFolderWithWhatIsTrueOfTheFile)
{
    const struct {
        const char* name;
        bool fileThere;
        const char* sentence;
    } cases[] = {
        {"a writable file", true,
         "The settings could not be opened because Orlentis is not allowed to write in the settings folder, which it "
         "needs beside the settings file; the file itself is writable."},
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

// A damaged file that opens is copied once per damage: mended when every row can still be read
// (an overflow page written over at a value's end), else known by its copy, and launches after
// that make no other copy. Earlier copies, however many, neither stop it nor stay without bound.
TEST(DefaultsDatabase, ADamagedFileIsCopiedOncePerDamageAndNeverRefusedForItsCopies)
{
    const struct {
        const char* name;
        qsizetype markerAt; // where in a 12,000-byte value the page written over lies
        bool mended;
    } cases[] = {{"last overflow page", 11000, true}, {"first overflow page", 2500, false}};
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
            } else if (c.mended) {
                EXPECT_FALSE((*db)->damagedCopy()) << "the mended file passes its check";
            } else {
                EXPECT_EQ((*db)->damagedCopy(), firstCopy) << "the damage already kept is not copied again";
            }
            // What a launch writes moves the rows beside the damaged one.
            ASSERT_TRUE((*db)->setValue(QStringLiteral("Orlentis.key.0%1").arg(launch), DefaultsDatabase::Value::fromData(QByteArray(50, 'l'))));
            if (c.mended) {
                EXPECT_EQ((*db)->dataValue(QStringLiteral("Orlentis.list"))->size(), 12000) << "the value keeps its bytes";
            }
            ASSERT_TRUE((*db)->settleIntoFile());
        }
        EXPECT_EQ(copiesNow().size(), 3) << copiesNow().join(u' ').toStdString();
        EXPECT_TRUE(copiesNow().contains(QFileInfo(*firstCopy).fileName()));
    }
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
              "The settings could not be saved because the settings file could not be written to the disk.");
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
