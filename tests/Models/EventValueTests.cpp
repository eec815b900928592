#include "Models/EventIdentity.h"
#include "Models/EventValue.h"
#include "NimbraCore/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace orlentis;

namespace {

EventValue parsed(QByteArrayView json)
{
    const auto value = nimbra::json::parse(json);
    EXPECT_TRUE(value.has_value());
    auto tree = EventValue::fromJson(value.value_or(QJsonValue()));
    EXPECT_TRUE(tree.has_value());
    return tree.value_or(EventValue());
}

} // namespace

TEST(EventValue, ReadsEveryJsonCaseWithoutIntegers)
{
    const EventValue tree = parsed(R"({"a":[true,0,1,"x",null],"b":{"c":2.5}})");
    const EventValue a = tree["a"].value_or(EventValue());
    const auto* items = a.array();
    ASSERT_NE(items, nullptr);
    EXPECT_EQ((*items)[0], EventValue(true));
    EXPECT_EQ((*items)[1].kind(), EventValue::Kind::number); // 0 and 1 stay numbers
    EXPECT_EQ((*items)[2], EventValue(1.0));
    EXPECT_TRUE((*items)[4].isNull());
    EXPECT_EQ(tree.value(QStringLiteral("b.c")), EventValue(2.5));
    EXPECT_FALSE(EventValue(1.0)[QStringLiteral("a")].has_value());
}

TEST(EventValue, EqualityIsIeeeAndIgnoresKeyOrder)
{
    EXPECT_EQ(parsed(R"({"a":1,"b":2})"), parsed(R"({"b":2,"a":1})"));
    EXPECT_EQ(EventValue(0.0), EventValue(-0.0));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(EventValue(nan), EventValue(nan));
    EXPECT_NE(EventValue(1.0), EventValue(QStringLiteral("1")));
}

TEST(EventValue, StringValueOfScalars)
{
    EXPECT_EQ(EventValue(3.0).stringValue(), QStringLiteral("3"));
    EXPECT_EQ(EventValue(2.5).stringValue(), QStringLiteral("2.5"));
    EXPECT_EQ(EventValue(0.1).stringValue(), QStringLiteral("0.1"));
    EXPECT_EQ(EventValue(-0.0).stringValue(), QStringLiteral("-0"));
    EXPECT_EQ(EventValue(1e20).stringValue(), QStringLiteral("100000000000000000000"));
    EXPECT_EQ(EventValue(std::numeric_limits<double>::infinity()).stringValue(), QStringLiteral("inf"));
    EXPECT_EQ(EventValue(false).stringValue(), QStringLiteral("false"));
    EXPECT_FALSE(EventValue(EventValue::Object{}).stringValue());
    EXPECT_FALSE(EventValue().stringValue());
}

TEST(EventValue, JsonStringIsCompactSortedAndUnescaped)
{
    const EventValue tree(EventValue::Object{{QStringLiteral("b"), 1.0}, {QStringLiteral("a"), QStringLiteral("x/y")}});
    EXPECT_EQ(tree.jsonString(), QStringLiteral(R"({"a":"x/y","b":1})"));
    EXPECT_EQ(EventValue(QStringLiteral("Köln")).jsonString(), QStringLiteral("\"Köln\""));
    const EventValue withNaN(EventValue::Array{EventValue(std::nan(""))});
    EXPECT_EQ(withNaN.jsonString(), QStringLiteral("null"));
    EXPECT_FALSE(withNaN.toJson().has_value());
}

TEST(EventValue, ResolvesPathsInAllThreeForms)
{
    const EventValue tree = parsed(R"({"x":{"a b":1,"a.b":2,"a/b":3,"":4,"~":5},"list":[10,11,12]})");
    const struct {
        const char* path;
        std::optional<double> expected;
    } cases[] = {
        {"#/x/a%20b", 1},  {"#/x/a.b", 2},  {"x.a.b", std::nullopt}, {"/x/a~1b", 3}, {"#/x/a%2Fb", std::nullopt},
        {"/x/", 4},        {"/x/~0", 5},    {"list.0", 10},          {"/list/0", 10}, {"list.-0", 10},
        {"list.+2", 12},   {"list.-1", std::nullopt}, {"list.3", std::nullopt}, {"list.1.0", std::nullopt},
        {"list. 1", std::nullopt}, {"#/x/%zz", std::nullopt}, {"..list..1.", 11}, {"#/list/%FF", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = tree.value(QString::fromUtf8(c.path));
        if (c.expected)
            EXPECT_EQ(found, EventValue(*c.expected)) << c.path;
        else
            EXPECT_FALSE(found.has_value()) << c.path;
    }
    EXPECT_EQ(tree.value(QString()), tree);
    EXPECT_EQ(parsed("[7,8]").value(QStringLiteral("/0")), EventValue(7.0));
}

TEST(EventValue, ListsFieldPathsBoundedAndResolvable)
{
    EXPECT_TRUE(EventValue(1.0).fieldPaths().isEmpty());
    EXPECT_EQ(EventValue(1.0).fieldPaths(QStringLiteral("event")), QStringList{QStringLiteral("event")});
    EXPECT_EQ(parsed(R"({"a":{},"b":[],"c":null})").fieldPaths(), (QStringList{"b", "c"}));

    const EventValue listed = parsed(R"({"list":[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19]})");
    QStringList expected{QStringLiteral("list")};
    for (int i = 0; i < 16; ++i)
        expected.append(QStringLiteral("list.%1").arg(i));
    EXPECT_EQ(listed.fieldPaths(), expected);

    const EventValue odd = parsed(R"({"x":{"a b":1,"a.b":2},"a/b":3,"~":4,"B":5,"_c":6})");
    EXPECT_EQ(odd.fieldPaths(), (QStringList{"B", "_c", "#/a~1b", "#/x/a%20b", "#/x/a.b", "#/~0"}));
    for (const QString& path : odd.fieldPaths())
        EXPECT_TRUE(odd.value(path).has_value()) << path.toStdString();

    EventValue::Object wide;
    for (int i = 0; i < 200; ++i)
        wide.emplace(QStringLiteral("k%1").arg(i, 3, 10, QLatin1Char('0')), EventValue::Array(20, EventValue(1.0)));
    EXPECT_EQ(EventValue(wide).fieldPaths().size(), 512);
}

TEST(EventIdentity, EncodesListsUnambiguously)
{
    EXPECT_EQ(EventIdentity::make({QStringLiteral("abc")}),
              QStringLiteral("v1:3268252296977273aa5775ce44a97fa79053b6809ad3322bffd9917c427ddb53"));
    EXPECT_NE(EventIdentity::make({}), EventIdentity::make({QString()}));
    EXPECT_NE(EventIdentity::make({"a", "bc"}), EventIdentity::make({"ab", "c"}));
    EXPECT_NE(EventIdentity::make({"a", "b"}), EventIdentity::make({"b", "a"}));
    EXPECT_EQ(EventIdentity::make({"a", "b"}), EventIdentity::make({"a", "b"}));
}
