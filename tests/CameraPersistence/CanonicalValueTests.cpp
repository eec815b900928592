#include "CameraPersistence/CanonicalValue.h"

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

QByteArray canonical(const QByteArray& json)
{
    auto value = CanonicalValue::read(json);
    return value ? value->canonicalJson() : QByteArray("<not json>");
}

QByteArray normalized(const QByteArray& json, const CanonicalValue::Operation& operation)
{
    auto value = CanonicalValue::read(json);
    if (!value)
        return "<not json>";
    value->apply(operation);
    return value->canonicalJson();
}

TEST(CanonicalValue, WritesOneFormForEqualMeanings)
{
    const std::pair<QByteArray, QByteArray> cases[] = {
        {R"({"b":[true,null,1.50],"a":"x\ny","c":null})", R"({"a":"x\u000ay","b":[true,null,1.5]})"},
        {"1", "1"}, {"1.0", "1"}, {"1e0", "1"}, {"1e2", "100"}, {"-0", "0"}, {"-0.0", "0"},
        {"9007199254740993", "9007199254740993"}, {"-9223372036854775808", "-9223372036854775808"},
        {"9223372036854775808", "9223372036854775808"}, {"2.50", "2.5"}, {"1e300", "1e+300"},
        {"1e-400", "0"}, {"-12.5e-999", "0"}, {"1000e-330", "0"}, {"0.0001e-310", "1e-314"},
        {R"({"a":1,"Z":2})", R"({"Z":2,"a":1})"},
        {R"("a/b\/c é \u001f \u007f")", "\"a/b/c \xC3\xA9 \\u001f \x7F\""},
        {R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
        {" [ 1 , {\"k\" : [ ] } ] ", R"([1,{"k":[]}])"},
        {R"({"a":1,"a":null})", "{}"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(canonical(input), expected) << input.constData();
}

TEST(CanonicalValue, RefusesWhatIsNotOneJsonText)
{
    const QByteArray cases[] = {"", "{", "[1,]", "01", "1.", "+1", "nul", "\"\\x\"", "\"\\ud800\"", "1 2",
                                "\"\x01\"", "\"\xC3\"", "\"\xED\xA0\x80\"", "1e999", "0.01e311", "[1]x", QByteArray("\x00\x01", 2)};
    for (const QByteArray& input : cases)
        EXPECT_FALSE(CanonicalValue::read(input)) << input.toHex().constData();
    // Deep nesting is refused rather than recursed into without bound.
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    EXPECT_FALSE(CanonicalValue::read(deep));
    const QByteArray allowed = QByteArray(CanonicalValue::maximumDepth, '[') + QByteArray(CanonicalValue::maximumDepth, ']');
    EXPECT_TRUE(CanonicalValue::read(allowed));
}

TEST(CanonicalValue, Operations)
{
    using Op = CanonicalValue::Operation;
    struct Case { QByteArray input; Op operation; QByteArray expected; };
    const Case cases[] = {
        {R"(["K2","F1","K1","F2"])", Op::unorderedPairs(""), R"(["K1","F2","K2","F1"])"},
        {R"(["K2","F1","K1"])", Op::unorderedPairs(""), R"(["K2","F1","K1"])"},
        {R"([3,1,"a",[2],2])", Op::unordered(""), R"(["a",1,2,3,[2]])"},
        {R"({"b":1,"a":2})", Op::unordered(""), R"({"a":2,"b":1})"},
        {R"([{"id":"B","updatedAt":1},{"updatedAt":2},3])", Op::remove("*.updatedAt"), R"([{"id":"B"},{},3])"},
        {R"({"updatedAt":1})", Op::remove("*.updatedAt"), R"({"updatedAt":1})"},
        {R"({"*":{"x":1,"y":2}})", Op::remove("*.x"), R"({"*":{"y":2}})"},
        {R"({"rules":[{"phases":["b","a"]},{"phases":"x"}]})", Op::unordered("..rules..*.phases."), R"({"rules":[{"phases":["a","b"]},{"phases":"x"}]})"},
        {R"({"a":1})", Op::remove(""), R"({"a":1})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalized(c.input, c.operation), c.expected) << c.input.constData();
}

TEST(CanonicalValue, Emptiness)
{
    const std::pair<QByteArray, bool> cases[] = {
        {"[]", true}, {"{}", true}, {"null", true}, {R"({"a":[],"b":[]})", true}, {R"({"a":{"b":[]}})", true},
        {"[[]]", false}, {"\"\"", false}, {"0", false}, {"false", false}, {R"({"a":[1]})", false},
    };
    for (const auto& [input, empty] : cases)
        EXPECT_EQ(CanonicalValue::read(input)->isEmpty(), empty) << input.constData();
}

} // namespace
