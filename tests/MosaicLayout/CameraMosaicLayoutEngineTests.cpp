#include "MosaicLayout/CameraMosaicLayoutEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orlentis {
namespace {

constexpr double kWide = 16.0 / 9.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

QUuid uuid(int n)
{
    return QUuid(QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

QList<CameraMosaicLayoutItem> items(const QList<double>& aspects, const QList<int>& scales = {})
{
    QList<CameraMosaicLayoutItem> result;
    for (qsizetype i = 0; i < aspects.size(); ++i)
        result.append({uuid(int(i)), aspects[i], i < scales.size() ? scales[i] : 1});
    return result;
}

QList<QRectF> rects(const CameraMosaicLayoutResult& result)
{
    QList<QRectF> out;
    for (const auto& frame : result.frames)
        out.append(frame.frame);
    return out;
}

CameraMosaicLayoutResult automatic(const QList<double>& aspects, QSizeF size, double scale = 1)
{
    return CameraMosaicLayoutEngine::layout(items(aspects), size, CameraGroupLayoutMode::automatic, 1, scale);
}

struct WorkedExample {
    const char* name;
    QList<double> aspects;
    QSizeF size;
    int columns;
    QList<QRectF> frames;
    double contentHeight;
};

class WorkedExamples : public testing::TestWithParam<WorkedExample> {};

TEST_P(WorkedExamples, PlaceTheTilesWhereTheHandTraceSays)
{
    const auto& example = GetParam();
    const auto result = automatic(example.aspects, example.size);
    EXPECT_EQ(result.effectiveGroupScale, example.columns);
    EXPECT_EQ(result.primaryAxis, CameraMosaicPrimaryAxis::horizontal);
    EXPECT_EQ(rects(result), example.frames);
    EXPECT_EQ(result.contentSize, QSizeF(example.size.width(), example.contentHeight));
    for (qsizetype i = 0; i < result.frames.size(); ++i)
        EXPECT_EQ(result.frames[i].id, uuid(int(i)));
}

QList<QRectF> grid4x4()
{
    QList<QRectF> frames;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            frames.append(QRectF(column * 480, row * 270, 480, 270));
    return frames;
}

INSTANTIATE_TEST_SUITE_P(
    MosaicLayout, WorkedExamples,
    testing::Values(
        WorkedExample{"sixteenWide", QList<double>(16, kWide), {1920, 1080}, 4, grid4x4(), 1080},
        WorkedExample{"fiveWide",
                      QList<double>(5, kWide),
                      {1280, 720},
                      3,
                      {{0, 0, 853, 480}, {853, 0, 427, 240}, {853, 240, 427, 240}, {0, 480, 427, 240}, {427, 480, 426, 240}},
                      720},
        // k = 0 leaves room, k = 1 is too tall, and k = 0 (already tried) is packed again.
        WorkedExample{"oneTooTallAtFullWidth", {kWide}, {1000, 400}, 2, {{0, 0, 500, 281}}, 281},
        // k = 2 too tall, k = 1 leaves room, then k = 1 again: the last pack is kept.
        WorkedExample{"mixedAspects",
                      {kWide, 9.0 / 16.0, 4.0 / 3.0, kWide},
                      {1280, 720},
                      4,
                      {{0, 0, 640, 360}, {640, 0, 320, 569}, {960, 0, 320, 240}, {960, 240, 320, 180}},
                      569},
        WorkedExample{"oneFittingAtFullWidth", {kWide}, {1280, 800}, 1, {{0, 0, 1280, 720}}, 720}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CameraMosaicLayoutEngine, EmptyOrDegenerateInputEchoesTheSize)
{
    const QList<QSizeF> sizes{{0, 100}, {100, 0}, {-5, 100}, {100, -1}, {kNaN, 100}, {100, kNaN}};
    for (const auto& size : sizes) {
        const auto result = automatic({kWide}, size);
        EXPECT_TRUE(result.frames.isEmpty());
        EXPECT_EQ(result.effectiveGroupScale, 1);
        EXPECT_EQ(result.contentSize.width() == size.width() || std::isnan(size.width()), true);
    }
    const auto empty = CameraMosaicLayoutEngine::layout({}, {640, 480}, CameraGroupLayoutMode::custom, 4, 2);
    EXPECT_EQ(empty.contentSize, QSizeF(640, 480));
    EXPECT_TRUE(empty.frames.isEmpty());
    EXPECT_EQ(empty.effectiveGroupScale, 1);
}

TEST(CameraMosaicLayoutEngine, TenColumnsWhenNothingFits)
{
    // 30 square tiles of 100 wide in 10 columns need 300 of height; only 150 is there.
    const auto result = automatic(QList<double>(30, 1.0), {1000, 150});
    EXPECT_EQ(result.effectiveGroupScale, 10);
    EXPECT_EQ(result.contentSize, QSizeF(1000, 300));
    for (const auto& rect : rects(result))
        EXPECT_EQ(rect.width(), 100);
}

TEST(CameraMosaicLayoutEngine, CustomModeClampsGroupAndTileScales)
{
    struct Case {
        int groupScale;
        QList<int> tileScales;
        int columns;
        QList<QRectF> frames;
    };
    const QList<Case> cases{
        {0, {1, 1}, 1, {{0, 0, 600, 600}, {0, 600, 600, 600}}},
        {25, {1}, 10, {{0, 0, 60, 60}}},
        {3, {0, 7}, 3, {{0, 0, 200, 200}, {0, 200, 600, 600}}},
        {3, {2, 1, 1}, 3, {{0, 0, 400, 400}, {400, 0, 200, 200}, {400, 200, 200, 200}}},
    };
    for (const auto& c : cases) {
        const auto result = CameraMosaicLayoutEngine::layout(items(QList<double>(c.tileScales.size(), 1.0), c.tileScales),
                                                             {600, 300}, CameraGroupLayoutMode::custom, c.groupScale, 1);
        EXPECT_EQ(result.effectiveGroupScale, c.columns) << c.groupScale;
        EXPECT_EQ(rects(result), c.frames) << c.groupScale;
        EXPECT_EQ(result.primaryAxis, CameraMosaicPrimaryAxis::horizontal);
    }
}

TEST(CameraMosaicLayoutEngine, CustomEdgesLandOnTheHalfPointGridAtScaleTwo)
{
    const auto result = CameraMosaicLayoutEngine::layout(items({1, 1, 1}), {1001, 600}, CameraGroupLayoutMode::custom, 3, 2);
    ASSERT_EQ(result.frames.size(), 3);
    EXPECT_EQ(result.frames[0].frame.x(), 0);
    EXPECT_EQ(result.frames[1].frame.x(), 333.5);
    EXPECT_EQ(result.frames[2].frame.x(), 667.5);
    EXPECT_EQ(result.frames[0].frame.width(), 333.5);
    EXPECT_EQ(result.frames[1].frame.width(), 334);
    EXPECT_EQ(result.frames[2].frame.width(), 333.5);
    for (const auto& rect : rects(result)) {
        for (double edge : {rect.left(), rect.top(), rect.right(), rect.bottom()})
            EXPECT_EQ(std::fmod(edge * 2, 1.0), 0.0) << edge;
    }
}

TEST(CameraMosaicLayoutEngine, BadDisplayScalesBehaveAsOne)
{
    const auto reference = CameraMosaicLayoutEngine::layout(items({1, 1, 1}), {1001, 600}, CameraGroupLayoutMode::custom, 3, 1);
    EXPECT_EQ(rects(reference), (QList<QRectF>{{0, 0, 334, 334}, {334, 0, 333, 334}, {667, 0, 334, 334}}));
    for (double scale : {0.0, -2.0, kNaN, kInf}) {
        const auto result = CameraMosaicLayoutEngine::layout(items({1, 1, 1}), {1001, 600}, CameraGroupLayoutMode::custom, 3, scale);
        EXPECT_EQ(result, reference) << scale;
    }
}

TEST(CameraMosaicLayoutEngine, OddAspectRatiosAreBounded)
{
    // Aspect 0, -1 and 0.001 count as 0.01: a 100-wide column gives a 10000-high tile.
    for (double aspect : {0.0, -1.0, 0.001, 0.01}) {
        const auto result = CameraMosaicLayoutEngine::layout(items({aspect}), {100, 50}, CameraGroupLayoutMode::custom, 1, 1);
        EXPECT_EQ(rects(result), QList<QRectF>{QRectF(0, 0, 100, 10000)}) << aspect;
    }
    for (double aspect : {kNaN, kInf, -kInf}) {
        const auto result = CameraMosaicLayoutEngine::layout(items({aspect}), {100, 500}, CameraGroupLayoutMode::custom, 1, 1);
        EXPECT_EQ(rects(result), QList<QRectF>{QRectF(0, 0, 100, 100)}) << aspect;
    }
}

TEST(CameraMosaicLayoutEngine, TilesAreAtLeastOneDevicePixelHigh)
{
    const auto result = CameraMosaicLayoutEngine::layout(items({1e9}), {100, 50}, CameraGroupLayoutMode::custom, 1, 2);
    EXPECT_EQ(rects(result), QList<QRectF>{QRectF(0, 0, 100, 0.5)});
}

TEST(CameraMosaicLayoutEngine, EqualRoundedTopsGoToTheLeftmostColumn)
{
    // Column 0 ends at 100.4, column 1 at 100.2: both round to 100, so the third tile goes left.
    const auto result = CameraMosaicLayoutEngine::layout(items({100.0 / 100.4, 100.0 / 100.2, 1}), {200, 1000},
                                                         CameraGroupLayoutMode::custom, 2, 1);
    ASSERT_EQ(result.frames.size(), 3);
    EXPECT_EQ(result.frames[2].frame.x(), 0);
    EXPECT_EQ(result.frames[2].frame.y(), 100);
    // The unrounded top is carried on: 100.4 + 100 ends at 200.4, rounded 200.
    EXPECT_EQ(result.frames[2].frame.bottom(), 200);
}

TEST(CameraMosaicLayoutEngine, TilesNeverOverlapAfterRounding)
{
    const auto result = automatic({kWide, 4.0 / 3.0, 9.0 / 16.0, 1.0, 2.35, kWide, 0.8}, {997.3, 611.7}, 1.25);
    for (qsizetype i = 0; i < result.frames.size(); ++i)
        for (qsizetype j = i + 1; j < result.frames.size(); ++j)
            EXPECT_FALSE(mosaic_geometry::intersects(result.frames[i].frame, result.frames[j].frame)) << i << " " << j;
}

TEST(MosaicGeometry, ContainmentIsHalfOpen)
{
    const QRectF left(0, 0, 100, 100);
    const QRectF right(100, 0, 100, 100);
    EXPECT_TRUE(mosaic_geometry::contains(left, {0, 0}));
    EXPECT_FALSE(mosaic_geometry::contains(left, {100, 50}));
    EXPECT_TRUE(mosaic_geometry::contains(right, {100, 50}));
    EXPECT_FALSE(mosaic_geometry::contains(left, {50, 100}));
    EXPECT_FALSE(mosaic_geometry::intersects(left, right));
    EXPECT_TRUE(mosaic_geometry::intersects(left, QRectF(99.5, 10, 10, 10)));
}

} // namespace
} // namespace orlentis
