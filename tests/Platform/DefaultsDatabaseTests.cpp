#include "Platform/DefaultsDatabase.h"

#include "Support/TestEnvironment.h"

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
