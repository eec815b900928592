#include "NimbraCore/Json.h"
#include "NimbraCore/UuidText.h"

#include <gtest/gtest.h>

using namespace nimbra;

TEST(Json, WritesSortedCompactWithEscapedSlashesAndShortestNumbers)
{
    const auto value = json::parse(R"({"z":1.0,"a":"x/y","m":[2.50,1e2,-0.1,true,null],"n":{"b":1,"a":"\n"}})");
    ASSERT_TRUE(value);
    const auto bytes = json::write(*value);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, R"({"a":"x\/y","m":[2.5,100,-0.1,true,null],"n":{"a":"\n","b":1},"z":1})");
    EXPECT_EQ(*json::write(*value, {.sortKeys = true, .escapeSlashes = false}),
              R"({"a":"x/y","m":[2.5,100,-0.1,true,null],"n":{"a":"\n","b":1},"z":1})");
}

TEST(Json, ParsesFragmentsAndRejectsGarbage)
{
    EXPECT_EQ(json::parse("42")->toInteger(), 42);
    EXPECT_EQ(json::parse(R"("text")")->toString(), QStringLiteral("text"));
    for (const char* bad : {"", "{", "1] , [2", "{} {}", "[1,]", "nul"})
        EXPECT_FALSE(json::parse(bad)) << bad;
}

TEST(Json, LargeIntegersKeepEveryDigit)
{
    const auto value = json::parse("9007199254740993");
    ASSERT_TRUE(value);
    EXPECT_EQ(*json::write(*value), "9007199254740993");
}

TEST(Json, StrictFieldReaders)
{
    const auto object = *json::parseObject(
        R"({"s":"t","n":null,"i":3.0,"f":3.5,"b":true,"u":"0f8fad5b-d9cb-469f-a165-70867728950e","d":12.5})");
    EXPECT_EQ(*json::requiredString(object, u"s"), QStringLiteral("t"));
    EXPECT_EQ(json::optionalString(object, u"n")->has_value(), false);
    EXPECT_EQ(json::requiredString(object, u"n").error().reason, QStringLiteral("missing"));
    EXPECT_EQ(json::requiredString(object, u"b").error().reason, QStringLiteral("wrong type"));
    EXPECT_EQ(*json::requiredInt(object, u"i"), 3);
    EXPECT_FALSE(json::requiredInt(object, u"f"));
    EXPECT_FALSE(json::requiredBool(object, u"i"));
    EXPECT_EQ(uuidText(*json::requiredUuid(object, u"u")), QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    EXPECT_EQ(json::requiredDate(object, u"d")->secondsSinceReferenceDate(), 12.5);
}

TEST(UuidText, AcceptsOnlyTheGroupedForm)
{
    EXPECT_TRUE(parseUuid(u"0F8FAD5B-D9CB-469F-A165-70867728950E"));
    EXPECT_TRUE(parseUuid(u"00000000-0000-0000-0000-000000000000"));
    for (const char16_t* bad : {u"{0F8FAD5B-D9CB-469F-A165-70867728950E}", u"0F8FAD5BD9CB469FA16570867728950E",
                                u"0F8FAD5B-D9CB-469F-A165-70867728950G", u""})
        EXPECT_FALSE(parseUuid(bad));
}
