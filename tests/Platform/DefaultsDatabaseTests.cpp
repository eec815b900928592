#include "Platform/DefaultsDatabase.h"

#include "Support/SettingsFileConditions.h"
#include "Support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
