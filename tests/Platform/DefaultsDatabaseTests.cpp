#include "Platform/DefaultsDatabase.h"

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
