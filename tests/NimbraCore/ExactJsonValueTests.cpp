#include "NimbraCore/ExactJsonValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using nimbra::json::ExactJsonValue;

namespace {

QByteArray rewritten(const QByteArray& json, ExactJsonValue::WriteOptions options = {})
{
    const auto value = ExactJsonValue::read(json);
    return value ? value->write(options) : QByteArray("<refused>");
}

TEST(ExactJsonValue, KeepsNumbersAsWrittenAndWritesOneCompactSortedForm)
{
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"18446744073709551615", "18446744073709551615"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"123456789012345678901234567890", "123456789012345678901234567890"},
        {"1.50", "1.50"},
        {"1E+2", "1E+2"},
        {R"( { "b" : [ true , null ] , "a" : "x" } )", R"({"a":"x","b":[true,null]})"},
        {R"({"a":1,"Z":2,"_":3})", R"({"Z":2,"_":3,"a":1})"},
        // Code point order: U+1F600 (a surrogate pair in UTF-16) sorts after U+FF21.
        {"{\"\\ud83d\\ude00\":1,\"\xEF\xBC\xA1\":2}", "{\"\xEF\xBC\xA1\":2,\"\xF0\x9F\x98\x80\":1}"},
        {R"("a/b\/c")", R"("a/b/c")"},
        {R"("\b\f\n\r\t\u0001\u001F\u007f\"\\")", "\"\\b\\f\\n\\r\\t\\u0001\\u001f\x7F\\\"\\\\\""},
        {"\"\xC3\xA9\\u00e9\"", "\"\xC3\xA9\xC3\xA9\""},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(rewritten(input), expected) << input.constData();
    EXPECT_EQ(rewritten(R"(["a/b"])", {.escapeSlashes = true}), R"(["a\/b"])");
}

TEST(ExactJsonValue, RefusesWhatIsNotStrictJson)
{
    const QByteArray cases[] = {
        "",          "01",        "1.",        ".5",          "+1",      "1e",        "NaN",      "[1,]",
        "{\"a\":1,}", "{\"a\" 1}", "[1] x",     "\"\\ud800\"", "\"\\udc00\"", "\"\\x\"", "\"\x01\"",  "\"\xC0\xAF\"",
        "\"\xED\xA0\x80\"", "\"\xFF\"", "tru", "{\"a\":1,\"a\":2}", "{1:2}",
    };
    for (const QByteArray& input : cases)
        EXPECT_FALSE(ExactJsonValue::read(input).has_value()) << input.toHex().constData();
}

TEST(ExactJsonValue, BoundsNestingAndCanKeepTheLastOfRepeatedNames)
{
    const QByteArray deepest = QByteArray(65, '[') + QByteArray(65, ']');
    const QByteArray tooDeep = QByteArray(66, '[') + QByteArray(66, ']');
    EXPECT_TRUE(ExactJsonValue::read(deepest).has_value());
    EXPECT_FALSE(ExactJsonValue::read(tooDeep).has_value());
    EXPECT_FALSE(ExactJsonValue::read(QByteArray(200000, '['), {.maximumDepth = 100000}).has_value()); // capped

    const auto repeated = ExactJsonValue::read(R"({"a":1,"b":2,"a":3})", {.duplicateKeys = ExactJsonValue::DuplicateKeys::lastWins});
    ASSERT_TRUE(repeated.has_value());
    EXPECT_EQ(repeated->write(), R"({"a":3,"b":2})");
}

TEST(ExactJsonValue, ConvertsNumbersOnlyWhenExact)
{
    const auto read = [](const char* text) { return *ExactJsonValue::read(QByteArray(text)); };
    EXPECT_EQ(read("18446744073709551615").toUInt64(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(read("18446744073709551616").toUInt64(), std::nullopt);
    EXPECT_EQ(read("-1").toUInt64(), std::nullopt);
    EXPECT_EQ(read("1.0").toUInt64(), std::nullopt);
    EXPECT_EQ(read("1e2").toInt64(), std::nullopt);
    EXPECT_EQ(read("-9223372036854775808").toInt64(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(read("1000.0").toDouble(), 1000.0);
    EXPECT_EQ(read("1e400").toDouble(), std::nullopt);
    EXPECT_EQ(read("\"1\"").toDouble(), std::nullopt);
}

TEST(ExactJsonValue, WritesDoublesPositionallyWithTheFewestDigits)
{
    const std::pair<double, std::string> cases[] = {
        {1000.0, "1000"},           {-0.0, "0"},       {0.5, "0.5"},
        {1e21, "1000000000000000000000"}, {1.5e-7, "0.00000015"}, {1702512345678.9001, "1702512345678.9001"},
        {0.1 + 0.2, "0.30000000000000004"},
    };
    for (const auto& [value, text] : cases) {
        const auto number = ExactJsonValue::number(value);
        ASSERT_TRUE(number.has_value());
        EXPECT_EQ(number->numberText(), text);
        EXPECT_EQ(number->toDouble(), value == 0 ? 0.0 : value);
    }
    EXPECT_FALSE(ExactJsonValue::number(std::nan("")).has_value());
    EXPECT_FALSE(ExactJsonValue::number(std::numeric_limits<double>::infinity()).has_value());
}

TEST(ExactJsonValue, FieldReadersTreatNullAsAbsentAndNameTheKey)
{
    const auto object = *ExactJsonValue::read(R"({"n":null,"s":"x","u":"1","b":"AQID","bad":"AQI","pad":"AQ=D"})");
    EXPECT_EQ(nimbra::json::exact::requiredString(object, u"n").error().reason, QStringLiteral("missing"));
    EXPECT_EQ(*nimbra::json::exact::optionalString(object, u"n"), std::nullopt);
    EXPECT_EQ(*nimbra::json::exact::requiredString(object, u"s"), QStringLiteral("x"));
    const auto wrong = nimbra::json::exact::requiredUInt64(object, u"u");
    EXPECT_EQ(wrong.error().path, QStringLiteral("u"));
    EXPECT_EQ(wrong.error().reason, QStringLiteral("wrong type"));
    EXPECT_EQ(*nimbra::json::exact::requiredBase64(object, u"b"), QByteArray("\x01\x02\x03"));
    EXPECT_FALSE(nimbra::json::exact::requiredBase64(object, u"bad").has_value());
    EXPECT_FALSE(nimbra::json::exact::requiredBase64(object, u"pad").has_value());
}

TEST(ExactJsonValue, StrictBase64RefusesWhatQtWouldSkip)
{
    EXPECT_EQ(nimbra::json::strictBase64Decoded("AQID"), QByteArray("\x01\x02\x03"));
    EXPECT_EQ(nimbra::json::strictBase64Decoded("AQ=="), QByteArray("\x01"));
    EXPECT_EQ(nimbra::json::strictBase64Decoded(""), QByteArray());
    for (const char* bad : {"AQ", "AQ=", "A QID", "AQ-_", "AQ==AQ==", "AR==", "AQI*"})
        EXPECT_FALSE(nimbra::json::strictBase64Decoded(bad).has_value()) << bad;
}

} // namespace
