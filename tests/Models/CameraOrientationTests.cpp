#include "Models/CameraIdentifier.h"
#include "Models/CameraOrientation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace orlentis;

namespace {

CameraOrientation decode(const char* json)
{
    const auto object = nimbra::json::parseObject(QByteArray(json));
    EXPECT_TRUE(object.has_value());
    const auto orientation = CameraOrientation::fromJson(object.value_or(QJsonObject()));
    EXPECT_TRUE(orientation.has_value()) << json;
    return orientation.value_or(CameraOrientation());
}

} // namespace

TEST(CameraIdentifier, TextFormsAndJson)
{
    const auto lower = CameraIdentifier::fromString(u"6f1d0a9e-3b2c-4d5e-8f70-112233445566");
    const auto upper = CameraIdentifier::fromString(u"6F1D0A9E-3B2C-4D5E-8F70-112233445566");
    ASSERT_TRUE(lower && upper);
    EXPECT_EQ(lower->rawValue(), QStringLiteral("6F1D0A9E-3B2C-4D5E-8F70-112233445566"));
    EXPECT_EQ(*lower, *upper);
    EXPECT_EQ(CameraIdentifier::fromJson(lower->toJson()), *lower);

    EXPECT_EQ(CameraIdentifier::fromString(u"not a uuid"), std::nullopt);
    EXPECT_EQ(CameraIdentifier::fromString(u"{6f1d0a9e-3b2c-4d5e-8f70-112233445566}"), std::nullopt);
    EXPECT_FALSE(CameraIdentifier::fromJson(QJsonValue(QStringLiteral("nope"))).has_value());
    EXPECT_FALSE(CameraIdentifier::fromJson(QJsonValue(5)).has_value());

    const CameraIdentifier first = CameraIdentifier::fromLiteral(u"not a uuid");
    const CameraIdentifier second = CameraIdentifier::fromLiteral(u"not a uuid");
    EXPECT_FALSE(first.id.isNull());
    EXPECT_NE(first, second);
}

TEST(CameraOrientation, DecodeReducesTurnsAndDefaults)
{
    EXPECT_EQ(decode("{}"), CameraOrientation::identity());
    EXPECT_EQ(decode(R"({"quarterTurns":7})"), CameraOrientation::make(3));
    EXPECT_EQ(decode(R"({"quarterTurns":-1})").quarterTurns, 3);
    EXPECT_EQ(decode(R"({"quarterTurns":4,"isFlippedVertically":true,"other":1})"), CameraOrientation::make(0, false, true));
    EXPECT_EQ(CameraOrientation::make(5).quarterTurns, 1);
    EXPECT_EQ(CameraOrientation::make(-1).quarterTurns, 3);

    for (const char* bad : {R"({"quarterTurns":"1"})", R"({"quarterTurns":1.5})", R"({"isFlippedHorizontally":1})"}) {
        const auto object = nimbra::json::parseObject(QByteArray(bad));
        EXPECT_FALSE(CameraOrientation::fromJson(*object).has_value()) << bad;
    }
    EXPECT_EQ(nimbra::json::write(CameraOrientation::identity().toJson()).value(),
              QByteArray(R"({"isFlippedHorizontally":false,"isFlippedVertically":false,"quarterTurns":0})"));
}

TEST(CameraOrientation, RotationAndFlips)
{
    const CameraOrientation start = CameraOrientation::make(0, true, false);
    EXPECT_EQ(start.rotatedClockwise(), CameraOrientation::make(1, false, true));
    CameraOrientation turned = start;
    for (int i = 0; i < 4; ++i)
        turned = turned.rotatedClockwise();
    EXPECT_EQ(turned, start);
    EXPECT_EQ(start.flippedHorizontally().flippedHorizontally(), start);
    EXPECT_EQ(start.flippedVertically(), CameraOrientation::make(0, true, true));
}

TEST(CameraOrientation, RotatedClockwiseComposesTransforms)
{
    // The new transform is the old one followed by one clockwise turn of the display.
    const AffineTransform quarter = CameraOrientation::make(1).affineTransform(true);
    for (int turns = 0; turns < 4; ++turns) {
        for (int flags = 0; flags < 4; ++flags) {
            const CameraOrientation o = CameraOrientation::make(turns, flags & 1, flags & 2);
            const AffineTransform m = o.affineTransform(true);
            const AffineTransform expected{quarter.a * m.a + quarter.c * m.b, quarter.b * m.a + quarter.d * m.b,
                                           quarter.a * m.c + quarter.c * m.d, quarter.b * m.c + quarter.d * m.d, 0, 0};
            const AffineTransform actual = o.rotatedClockwise().affineTransform(true);
            EXPECT_DOUBLE_EQ(actual.a, expected.a);
            EXPECT_DOUBLE_EQ(actual.b, expected.b);
            EXPECT_DOUBLE_EQ(actual.c, expected.c);
            EXPECT_DOUBLE_EQ(actual.d, expected.d);
        }
    }
}

TEST(CameraOrientation, GeometryTable)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double bad : {0.0, -1.0, inf, nan}) {
        EXPECT_DOUBLE_EQ(CameraOrientation::make(2).aspectRatio(bad), 16.0 / 9.0);
        EXPECT_DOUBLE_EQ(CameraOrientation::make(1).aspectRatio(bad), 9.0 / 16.0);
    }
    EXPECT_EQ(CameraOrientation::make(1).applying(QSizeF(1920, 1080)), QSizeF(1080, 1920));
    EXPECT_EQ(CameraOrientation::make(3).applying(QSizeF(1920, 1080)), QSizeF(1080, 1920));
    EXPECT_EQ(CameraOrientation::make(2).applying(QSizeF(1920, 1080)), QSizeF(1920, 1080));

    struct Row {
        int turns;
        AffineTransform down, up; // sx = -1, sy = 1 (flipped horizontally)
    };
    const Row rows[] = {
        {0, {-1, 0, 0, 1}, {-1, 0, 0, 1}},
        {1, {0, 1, 1, 0}, {0, -1, -1, 0}},
        {2, {1, 0, 0, -1}, {1, 0, 0, -1}},
        {3, {0, -1, -1, 0}, {0, 1, 1, 0}},
    };
    for (const Row& row : rows) {
        const CameraOrientation o = CameraOrientation::make(row.turns, true, false);
        EXPECT_EQ(o.affineTransform(true), row.down) << row.turns;
        EXPECT_EQ(o.affineTransform(false), row.up) << row.turns;
        // Entries are exact zeros, never -0.
        EXPECT_FALSE(std::signbit(o.affineTransform(true).c) && o.affineTransform(true).c == 0);
    }
    EXPECT_EQ(CameraOrientation::make(2, true, true).affineTransform(true), AffineTransform());
}

TEST(CameraOrientation, SourceVector)
{
    EXPECT_EQ(CameraOrientation::identity().sourceVector(QPointF(0.25, -0.5)), QPointF(0.25, -0.5));
    const QPointF tiny = CameraOrientation::identity().sourceVector(QPointF(1e-12, 0.5));
    EXPECT_EQ(tiny.x(), 0.0);
    EXPECT_FALSE(std::signbit(CameraOrientation::identity().sourceVector(QPointF(-1e-12, 0)).x()));
    EXPECT_EQ(CameraOrientation::make(1).sourceVector(QPointF(1, 0)), QPointF(0, -1));
    EXPECT_EQ(CameraOrientation::make(1).sourceVector(QPointF(0, 1)), QPointF(1, 0));
}
