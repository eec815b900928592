#include "CameraVideo/PlaneStretcher.h"

#include "VideoFixtures.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace orlentis {
namespace {

// The widths the processor runs, narrowest first.
// Every vector path gives the plain loop's samples: enlarged and shrunk to 4/5, rows ending off the
// 8-, 16- and 32-sample steps, rows shorter than one vector load, sited samples, and noise with the
// extremes 0 and 255 (a sum saturating its lane, or a tap read past the row's end, changes them).
TEST(PlaneStretcher, VectorPathsGiveThePlainLoopsSamples)
{
    struct Case {
        int sourceWidth, sourceHeight, targetWidth, targetHeight;
        PlaneStretcher::Offset offset;
    };
    const std::vector<Case> cases{
        {1920, 64, 2560, 85, {}},
        {960, 40, 2560, 107, {1, 0}},
        {960, 30, 1886, 59, {1, 0}},
        {641, 33, 1283, 67, {1, 1}},
        {1920, 20, 1536, 16, {}},
        {6, 6, 10, 10, {1, 0}},
        {12, 5, 37, 11, {0, -1}},
        {45, 9, 47, 9, {}},
        {100, 7, 301, 20, {1, 0}},
    };
    std::mt19937 random(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sourceWidth << "x" << c.sourceHeight << " to " << c.targetWidth << "x"
                                        << c.targetHeight);
        const int stride = c.sourceWidth + 5;
        std::vector<std::uint8_t> source(std::size_t(stride) * std::size_t(c.sourceHeight));
        for (auto& sample : source) {
            const unsigned pick = random() % 8;
            sample = pick == 0 ? 0 : pick == 1 ? 255 : std::uint8_t(random());
        }
        std::vector<std::vector<std::uint8_t>> results;
        for (const VectorWidth width : test::runnableVectorWidths()) {
            PlaneStretcher stretcher(width);
            std::vector<std::uint8_t> out(std::size_t(c.targetWidth) * std::size_t(c.targetHeight), 7);
            ASSERT_TRUE(stretcher.begin(source.data(), stride, c.sourceWidth, c.sourceHeight, c.targetWidth, c.targetHeight,
                                        c.offset));
            for (int y = 0; y < c.targetHeight; ++y)
                stretcher.row(y, out.data() + std::size_t(y) * std::size_t(c.targetWidth));
            results.push_back(std::move(out));
        }
        for (std::size_t i = 1; i < results.size(); ++i) {
            for (std::size_t at = 0; at < results[0].size(); ++at) {
                ASSERT_EQ(int(results[i][at]), int(results[0][at]))
                    << "vector width " << i << " at " << at % std::size_t(c.targetWidth) << "," << at / std::size_t(c.targetWidth);
            }
        }
    }
}

} // namespace
} // namespace orlentis
