#include "CameraVideo/PlanarRgbConverter.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include "VideoFixtures.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace orlentis {
namespace {

// Every vector path gives the plain loop's pixels, for each matrix and range, rows ending off the
// 16- and 32-pixel steps; noise with the extremes (a lane that saturates or wraps shows there).
TEST(PlanarRgbConverter, VectorPathsGiveThePlainLoopsPixels)
{
    std::mt19937 random(3);
    const auto noise = [&](int length) {
        std::vector<std::uint8_t> samples(std::size_t(length) + 64);
        for (auto& sample : samples) {
            const unsigned pick = random() % 6;
            sample = pick == 0 ? 0 : pick == 1 ? 255 : std::uint8_t(random());
        }
        return samples;
    };
    for (const int matrix : {SWS_CS_ITU601, SWS_CS_ITU709, SWS_CS_BT2020}) {
        for (const bool fullRange : {false, true}) {
            for (const int width : {1, 15, 17, 33, 63, 96, 1887}) {
                SCOPED_TRACE(testing::Message() << "matrix " << matrix << (fullRange ? " full" : " limited") << ", " << width
                                                << " pixels");
                const auto luma = noise(width);
                const auto cb = noise(width), cr = noise(width);
                std::vector<std::vector<std::uint32_t>> results;
                for (const VectorWidth vectors : test::runnableVectorWidths()) {
                    PlanarRgbConverter converter(matrix, fullRange, vectors);
                    std::vector<std::uint32_t> out(static_cast<std::size_t>(width));
                    converter.convertRow(luma.data(), cb.data(), cr.data(), out.data(), width);
                    results.push_back(std::move(out));
                }
                for (std::size_t i = 1; i < results.size(); ++i) {
                    for (std::size_t at = 0; at < results[0].size(); ++at) {
                        ASSERT_EQ(results[i][at], results[0][at])
                            << "vector width " << i << ", pixel " << at;
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace orlentis
