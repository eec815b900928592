#include "CameraVideo/PlaneShrinker.h"

#include "VideoFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <random>
#include <vector>

namespace orlentis {
namespace {

// Each output sample as the exact mean of the source area it covers.
double areaMean(const std::vector<std::uint8_t>& source, int stride, int width, int height, int targetWidth,
                int targetHeight, int x, int y)
{
    const double rx = double(width) / targetWidth, ry = double(height) / targetHeight;
    const double left = x * rx, right = (x + 1) * rx, top = y * ry, bottom = (y + 1) * ry;
    double sum = 0;
    for (int j = int(top); j < height && j < bottom; ++j) {
        const double h = std::min(bottom, j + 1.0) - std::max(top, double(j));
        for (int i = int(left); i < width && i < right; ++i) {
            const double w = std::min(right, i + 1.0) - std::max(left, double(i));
            sum += w * h * source[std::size_t(j) * std::size_t(stride) + std::size_t(i)];
        }
    }
    return sum / (rx * ry);
}

// Ratios from none to the most the shrinker takes, sizes whose rows end off the 8- and 16-sample
// steps of its vector paths, noise (every sample matters) and the extremes 0 and 255 (a sum
// overflowing its lane wraps them). Every output within one code value of the exact mean, at every
// vector width, and the same samples at each width past the plain loops.
TEST(PlaneShrinker, AveragesTheAreaEachOutputCovers)
{
    struct Case {
        int width, height, targetWidth, targetHeight;
    };
    const Case cases[] = {{640, 360, 480, 270}, {1280, 720, 480, 270}, {320, 180, 240, 135}, {300, 99, 100, 33},
                          {37, 23, 13, 11},     {64, 64, 64, 64},      {61, 17, 60, 16},     {1920, 1080, 853, 480},
                          {960, 540, 640, 360}, {99, 33, 66, 22},      {3, 3, 2, 2},         {1920, 1080, 640, 360},
                          {960, 540, 320, 180}, {51, 9, 17, 3},        {3, 3, 1, 1},         {1920, 1080, 1280, 720},
                          {189, 9, 126, 6}};
    std::mt19937 random(7);
    for (const Case& c : cases) {
        for (int pattern = 0; pattern < 3; ++pattern) {
            const int stride = c.width + 24;
            std::vector<std::uint8_t> source(std::size_t(stride) * std::size_t(c.height), 77);
            for (int y = 0; y < c.height; ++y) {
                for (int x = 0; x < c.width; ++x) {
                    source[std::size_t(y * stride + x)] = pattern == 0 ? std::uint8_t(random())
                        : pattern == 1                                 ? std::uint8_t((x + y) % 2 ? 255 : 0)
                                                                       : 255;
                }
            }
            // The vector widths take the same paths: their samples are the same too.
            std::vector<std::uint8_t> vectorPaths;
            for (const VectorWidth vectors : test::runnableVectorWidths()) {
                const int targetStride = c.targetWidth + 5;
                std::vector<std::uint8_t> target(std::size_t(targetStride) * std::size_t(c.targetHeight), 0);
                PlaneShrinker shrinker(vectors);
                ASSERT_TRUE(shrinker.shrink(source.data(), stride, c.width, c.height, target.data(), targetStride,
                                            c.targetWidth, c.targetHeight));
                int worst = 0;
                for (int y = 0; y < c.targetHeight; ++y) {
                    for (int x = 0; x < c.targetWidth; ++x) {
                        const double expected = areaMean(source, stride, c.width, c.height, c.targetWidth, c.targetHeight, x, y);
                        worst = std::max(worst, int(std::ceil(std::abs(target[std::size_t(y * targetStride + x)] - expected) - 1e-9)));
                    }
                }
                EXPECT_LE(worst, 1) << c.width << "x" << c.height << " to " << c.targetWidth << "x" << c.targetHeight
                                    << ", pattern " << pattern << ", vector width " << int(vectors);
                if (vectors == VectorWidth::none)
                    continue;
                if (vectorPaths.empty())
                    vectorPaths = target;
                else
                    EXPECT_TRUE(target == vectorPaths) << c.width << "x" << c.height << " to " << c.targetWidth << "x"
                                                       << c.targetHeight << ", pattern " << pattern << ", vector width "
                                                       << int(vectors);
            }
        }
    }
}

// Areas moved by a quarter of a source sample either way (a sited chroma plane), the part past an
// edge counted as the edge's sample: the mean over the moved area, within one code value, on the
// exact ratios that have vector paths of their own unmoved and on the general ones, at every width.
TEST(PlaneShrinker, AveragesAreasMovedByAnOffset)
{
    struct Case {
        int width, height, targetWidth, targetHeight;
        PlaneStretchOffset offset;
    };
    const Case cases[] = {{960, 540, 320, 180, {1, 0}},  {960, 540, 640, 360, {1, 1}}, {960, 540, 400, 225, {0, -1}},
                          {61, 17, 60, 16, {-1, 1}},     {300, 99, 100, 33, {1, -1}},  {37, 23, 13, 11, {1, 0}},
                          {51, 9, 17, 3, {1, 0}},        {99, 33, 33, 11, {1, 0}},     {120, 6, 40, 2, {1, 0}},
                          {30, 9, 10, 3, {1, 0}}};
    std::mt19937 random(5);
    for (const Case& c : cases) {
        const int stride = c.width + 8;
        std::vector<std::uint8_t> source(std::size_t(stride) * std::size_t(c.height), 0);
        for (auto& sample : source)
            sample = std::uint8_t(random());
        const auto at = [&](int x, int y) {
            return double(source[std::size_t(std::clamp(y, 0, c.height - 1) * stride + std::clamp(x, 0, c.width - 1))]);
        };
        for (const VectorWidth vectors : test::runnableVectorWidths()) {
            std::vector<std::uint8_t> target(std::size_t(c.targetWidth) * std::size_t(c.targetHeight), 0);
            PlaneShrinker shrinker(vectors);
            ASSERT_TRUE(shrinker.shrink(source.data(), stride, c.width, c.height, target.data(), c.targetWidth, c.targetWidth,
                                        c.targetHeight, c.offset));
            const double rx = double(c.width) / c.targetWidth, ry = double(c.height) / c.targetHeight;
            int worst = 0;
            for (int y = 0; y < c.targetHeight; ++y) {
                for (int x = 0; x < c.targetWidth; ++x) {
                    const double left = x * rx + c.offset.across / 4.0, right = left + rx;
                    const double top = y * ry + c.offset.down / 4.0, bottom = top + ry;
                    double sum = 0;
                    for (int j = int(std::floor(top)); j < bottom; ++j) {
                        const double h = std::min(bottom, j + 1.0) - std::max(top, double(j));
                        for (int i = int(std::floor(left)); i < right; ++i)
                            sum += (std::min(right, i + 1.0) - std::max(left, double(i))) * h * at(i, j);
                    }
                    const double expected = sum / (rx * ry);
                    worst = std::max(worst, int(std::ceil(std::abs(target[std::size_t(y * c.targetWidth + x)] - expected) - 1e-9)));
                }
            }
            EXPECT_LE(worst, 1) << c.width << "x" << c.height << " to " << c.targetWidth << "x" << c.targetHeight << " moved "
                                << c.offset.across << ", " << c.offset.down
                                << ", vector width " << int(vectors);
        }
    }
}

// Off the exact ratios every vector width runs the same integer sums: the same bytes as the plain
// width's, on ratios of 1.25 to 3 (two, three and four samples an output; lanes reading one or two
// loads), rows ending on, one past and up to 31 past the 32-output steps, rows too short for a step,
// and moved areas whose first and last outputs reach past the edges.
TEST(PlaneShrinker, GivesTheSameSamplesAtEveryVectorWidth)
{
    struct Case {
        int width, height, targetWidth, targetHeight;
        PlaneStretchOffset offset;
    };
    const Case cases[] = {{1920, 12, 1246, 7, {}},     {1920, 12, 999, 6, {}},      {1440, 9, 934, 6, {}},
                          {1000, 9, 800, 7, {}},       {1283, 7, 1025, 5, {}},      {1002, 9, 501, 4, {}},
                          {960, 9, 400, 4, {1, 0}},    {961, 7, 481, 5, {-1, 1}},   {1920, 6, 800, 3, {}},
                          {72, 9, 24, 3, {-1, 1}},     {403, 5, 201, 3, {1, -1}},   {47, 5, 31, 3, {}},
                          {23, 4, 15, 3, {1, 0}},      {641, 5, 399, 4, {0, 1}},    {3, 3, 2, 2, {1, 1}},
                          {97, 5, 63, 3, {}},          {50, 4, 32, 3, {-1, 0}}};
    std::mt19937 random(11);
    for (const Case& c : cases) {
        for (int pattern = 0; pattern < 2; ++pattern) {
            const int stride = c.width + 7;
            std::vector<std::uint8_t> source(std::size_t(stride) * std::size_t(c.height), 0);
            for (std::size_t i = 0; i < source.size(); ++i)
                source[i] = pattern == 0 ? std::uint8_t(random()) : std::uint8_t(i % 3 ? 255 : 0);
            std::vector<std::uint8_t> plain;
            for (const VectorWidth vectors : test::runnableVectorWidths()) {
                const int targetStride = c.targetWidth + 3;
                std::vector<std::uint8_t> target(std::size_t(targetStride) * std::size_t(c.targetHeight), 0);
                PlaneShrinker shrinker(vectors);
                ASSERT_TRUE(shrinker.shrink(source.data(), stride, c.width, c.height, target.data(), targetStride,
                                            c.targetWidth, c.targetHeight, c.offset));
                if (vectors == VectorWidth::none) {
                    plain = target;
                    continue;
                }
                std::ptrdiff_t differs = std::mismatch(target.begin(), target.end(), plain.begin()).first - target.begin();
                EXPECT_EQ(differs, std::ptrdiff_t(target.size()))
                    << c.width << "x" << c.height << " to " << c.targetWidth << "x" << c.targetHeight << " moved "
                    << c.offset.across << ", " << c.offset.down << ", pattern " << pattern << ", vector width " << int(vectors)
                    << ": first at output " << differs % targetStride << ", " << differs / targetStride;
            }
        }
    }
}

TEST(PlaneShrinker, RefusesWhatItCannotShrinkAndWritesNothing)
{
    std::vector<std::uint8_t> source(400 * 100, 200);
    std::vector<std::uint8_t> target(200 * 100, 9);
    PlaneShrinker shrinker;
    EXPECT_FALSE(shrinker.shrink(source.data(), 400, 400, 100, target.data(), 200, 100, 50)) << "a ratio of 4";
    EXPECT_FALSE(shrinker.shrink(source.data(), 400, 100, 100, target.data(), 200, 200, 50)) << "growing";
    EXPECT_FALSE(shrinker.shrink(source.data(), 400, 100, 100, target.data(), 200, 0, 50)) << "no target";
    EXPECT_EQ(std::count(target.begin(), target.end(), 9), std::ptrdiff_t(target.size()));
    EXPECT_TRUE(shrinker.shrink(source.data(), 400, 300, 100, target.data(), 200, 100, 50)) << "a ratio of 3";
}

} // namespace
} // namespace orlentis
