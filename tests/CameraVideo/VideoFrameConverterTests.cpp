#include "CameraVideo/VideoFrameConverter.h"
#include "VideoFixtures.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace orlentis {
namespace {

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePointer = std::unique_ptr<AVFrame, FrameDeleter>;

struct Matrix {
    double kr;
    double kb;
};
constexpr Matrix kBT709{0.2126, 0.0722};
constexpr Matrix kBT601{0.299, 0.114};

// Bright but unsaturated: each lands at least 15 code values off when the range or the matrix is
// wrong either way. Pure primaries would not: full-range samples read as limited range
// oversaturate and clip back to the same primaries.
constexpr std::array<QRgb, 4> kTints = {0x10F0E0, 0xF050E0, 0xE0F010, 0xF02010};
constexpr int kTolerance = 5;

struct FrameRecipe {
    const char* name;
    AVPixelFormat pixelFormat;
    AVColorSpace colorSpace;
    AVColorRange range;
    Matrix matrix;
    bool fullRange; // how the samples are written
    QSize size;
    QSize shrunk; // a display size smaller in both directions
};

// Y, Cb and Cr of an RGB colour by the matrix's textbook equations, in the range's code values.
std::array<int, 3> yCbCr(QRgb rgb, Matrix matrix, bool fullRange, int depth)
{
    const double r = qRed(rgb) / 255.0, g = qGreen(rgb) / 255.0, b = qBlue(rgb) / 255.0;
    const double y = matrix.kr * r + (1 - matrix.kr - matrix.kb) * g + matrix.kb * b;
    const double cb = (b - y) / (2 * (1 - matrix.kb));
    const double cr = (r - y) / (2 * (1 - matrix.kr));
    const double luma = fullRange ? 255 * y : 16 + 219 * y;
    const double scale = fullRange ? 255 : 224;
    const double unit = double(1 << (depth - 8));
    const int maximum = (1 << depth) - 1;
    const auto code = [&](double value) { return std::clamp(int(std::lround(value * unit)), 0, maximum); };
    return {code(luma), code(128 + scale * cb), code(128 + scale * cr)};
}

// The four colour quadrants written sample by sample through the format's own layout description,
// so planar, bi-planar and deep formats all come from the same equations.
FramePointer quadrantFrame(const FrameRecipe& recipe)
{
    FramePointer frame(av_frame_alloc());
    frame->format = recipe.pixelFormat;
    frame->width = recipe.size.width();
    frame->height = recipe.size.height();
    frame->colorspace = recipe.colorSpace;
    frame->color_range = recipe.range;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(recipe.pixelFormat);
    for (int component = 0; component < layout->nb_components; ++component) {
        const AVComponentDescriptor& c = layout->comp[component];
        const int shiftX = component == 0 ? 0 : layout->log2_chroma_w;
        const int shiftY = component == 0 ? 0 : layout->log2_chroma_h;
        const int width = -((-frame->width) >> shiftX), height = -((-frame->height) >> shiftY);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int quadrant = ((y << shiftY) >= frame->height / 2 ? 2 : 0) + ((x << shiftX) >= frame->width / 2 ? 1 : 0);
                const int value = yCbCr(kTints[std::size_t(quadrant)], recipe.matrix, recipe.fullRange,
                                        c.depth)[std::size_t(component)];
                std::uint8_t* sample = frame->data[c.plane] + y * frame->linesize[c.plane] + x * c.step + c.offset;
                if (c.depth > 8) {
                    const auto word = std::uint16_t(value << c.shift);
                    sample[0] = std::uint8_t(word & 0xFF);
                    sample[1] = std::uint8_t(word >> 8);
                } else {
                    sample[0] = std::uint8_t(value);
                }
            }
        }
    }
    return frame;
}

void expectQuadrants(const QImage& image, QSize size)
{
    ASSERT_EQ(image.size(), size);
    const auto colours = test::quadrantColours(image);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_LE(test::colourDistance(colours[i], kTints[i]), kTolerance)
            << "quadrant " << i << " shows " << std::hex << (colours[i] & 0xFFFFFF) << " for " << kTints[i];
    }
}

// A shrunk picture that lost its range or matrix on the way to the RGB conversion moves every
// quadrant off; swapped chroma or a cached scaler that kept the previous size or format moves
// them further.
TEST(VideoFrameConverter, ShrinksAndConvertsEachLayoutWithItsMatrixAndRange)
{
    const std::vector<FrameRecipe> recipes{
        {"709 limited", AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, kBT709, false, {1280, 720}, {160, 90}},
        {"709 full by tag", AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG, kBT709, true, {1280, 720}, {160, 90}},
        {"601 limited", AV_PIX_FMT_YUV420P, AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG, kBT601, false, {640, 480}, {320, 240}},
        {"601 full by yuvj", AV_PIX_FMT_YUVJ420P, AVCOL_SPC_BT470BG, AVCOL_RANGE_UNSPECIFIED, kBT601, true, {640, 480}, {320, 240}},
        {"709 full yuvj 4:2:2", AV_PIX_FMT_YUVJ422P, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG, kBT709, true, {640, 360}, {160, 90}},
        {"709 full to an odd size", AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG, kBT709, true, {1000, 600}, {125, 75}},
        {"709 limited halved then scaled", AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, kBT709, false, {1280, 720}, {480, 270}},
        {"601 limited too odd to halve", AV_PIX_FMT_YUV420P, AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG, kBT601, false, {702, 574}, {351, 287}},
        {"709 limited nv12", AV_PIX_FMT_NV12, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, kBT709, false, {1280, 720}, {160, 90}},
        {"709 full nv12", AV_PIX_FMT_NV12, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG, kBT709, true, {640, 360}, {160, 90}},
        {"709 limited 10-bit", AV_PIX_FMT_YUV420P10LE, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, kBT709, false, {640, 360}, {160, 90}},
        {"709 full p010", AV_PIX_FMT_P010LE, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG, kBT709, true, {640, 360}, {160, 90}},
    };
    // One converter through every recipe as well: formats, ranges and sizes change under its
    // cached scalers from one frame to the next.
    VideoFrameConverter shared;
    for (const FrameRecipe& recipe : recipes) {
        SCOPED_TRACE(recipe.name);
        const FramePointer frame = quadrantFrame(recipe);
        ASSERT_TRUE(frame);
        VideoFrameConverter converter;
        expectQuadrants(converter.convert(*frame, recipe.shrunk), recipe.shrunk);
        expectQuadrants(converter.convert(*frame, recipe.size), recipe.size);
        expectQuadrants(converter.convert(*frame, QSize()), recipe.size);
        expectQuadrants(converter.convert(*frame, recipe.shrunk), recipe.shrunk);
        expectQuadrants(converter.convert(*frame, recipe.size * 3 / 2), recipe.size * 3 / 2);
        expectQuadrants(shared.convert(*frame, recipe.shrunk), recipe.shrunk);
        expectQuadrants(shared.convert(*frame, recipe.size * 2), recipe.size * 2);
        // Prepared for this very picture, or for another one (the guess made from a stream's
        // parameter sets can be wrong), a converter's first picture comes out the same.
        VideoFrameConverter prepared;
        prepared.prepare(recipe.size, recipe.pixelFormat, recipe.shrunk);
        expectQuadrants(prepared.convert(*frame, recipe.shrunk), recipe.shrunk);
        VideoFrameConverter misprepared;
        misprepared.prepare(QSize(1920, 1080), AV_PIX_FMT_YUV420P, recipe.shrunk);
        expectQuadrants(misprepared.convert(*frame, recipe.shrunk), recipe.shrunk);
        VideoFrameConverter preparedLarger;
        preparedLarger.prepare(recipe.size, recipe.pixelFormat, recipe.size * 3 / 2);
        expectQuadrants(preparedLarger.convert(*frame, recipe.size * 3 / 2), recipe.size * 3 / 2);
    }
}

// A picture shown larger than it is decoded is interpolated linearly between the nearest samples,
// centre on centre: no blocks (nearest samples), no rings beside edges (wider filters), nothing
// shifted. A grey checkerboard of 8-sample squares, enlarged, against the bilinear interpolation
// of its samples worked out here.
TEST(VideoFrameConverter, EnlargesByLinearInterpolation)
{
    const QSize size(320, 180);
    FramePointer frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = size.width();
    frame->height = size.height();
    frame->colorspace = AVCOL_SPC_BT709;
    // Full range: the output's grey is the luma sample itself.
    frame->color_range = AVCOL_RANGE_JPEG;
    ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    const auto luma = [](int x, int y) { return ((x / 8 + y / 8) % 2) ? 200.0 : 40.0; };
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            frame->data[0][y * frame->linesize[0] + x] = std::uint8_t(luma(x, y));
    }
    for (int plane = 1; plane < 3; ++plane)
        std::fill_n(frame->data[plane], frame->linesize[plane] * size.height() / 2, std::uint8_t(128));
    for (const QSize shown : {QSize(640, 360), QSize(480, 270), QSize(1280, 720)}) {
        VideoFrameConverter converter;
        const QImage image = converter.convert(*frame, shown);
        ASSERT_EQ(image.size(), shown);
        const auto sourceAt = [](int position, int length, int shownLength) {
            return std::clamp((position + 0.5) * length / shownLength - 0.5, 0.0, double(length - 1));
        };
        double worst = 0;
        QPoint worstAt;
        for (int y = 0; y < shown.height(); ++y) {
            const double sy = sourceAt(y, size.height(), shown.height());
            const int y0 = int(sy), y1 = std::min(y0 + 1, size.height() - 1);
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < shown.width(); ++x) {
                const double sx = sourceAt(x, size.width(), shown.width());
                const int x0 = int(sx), x1 = std::min(x0 + 1, size.width() - 1);
                const double fx = sx - x0, fy = sy - y0;
                const double expected = (luma(x0, y0) * (1 - fx) + luma(x1, y0) * fx) * (1 - fy)
                                        + (luma(x0, y1) * (1 - fx) + luma(x1, y1) * fx) * fy;
                const double error = std::abs(qGreen(row[x]) - expected);
                if (error > worst) {
                    worst = error;
                    worstAt = QPoint(x, y);
                }
            }
        }
        EXPECT_LE(worst, 2.0) << "shown at " << shown.width() << "x" << shown.height() << ": " << worst
                              << " code values off at " << worstAt.x() << "," << worstAt.y();
    }
}

// Halving takes the rounded mean of each 2x2 block, across whole rows and their ends: the picture
// the converter halves shows exactly what it shows of the blocks averaged here.
TEST(VideoFrameConverter, HalvesByTheMeanOfEachBlock)
{
    std::mt19937 random(11);
    for (const QSize size : {QSize(1920, 1080), QSize(1000, 600), QSize(132, 20)}) {
        const auto frame = [](QSize frameSize) {
            FramePointer made(av_frame_alloc());
            made->format = AV_PIX_FMT_YUV420P;
            made->width = frameSize.width();
            made->height = frameSize.height();
            // Tagged: untagged pictures take their matrix from their height.
            made->colorspace = AVCOL_SPC_BT709;
            made->color_range = AVCOL_RANGE_MPEG;
            return av_frame_get_buffer(made.get(), 0) >= 0 ? std::move(made) : nullptr;
        };
        const FramePointer full = frame(size);
        const FramePointer half = frame(size / 2);
        ASSERT_TRUE(full && half);
        for (int plane = 0; plane < 3; ++plane) {
            const int width = plane ? size.width() / 2 : size.width(), height = plane ? size.height() / 2 : size.height();
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x)
                    full->data[plane][y * full->linesize[plane] + x] = std::uint8_t(random());
            }
            const auto at = [&](int x, int y) { return int(full->data[plane][y * full->linesize[plane] + x]); };
            for (int y = 0; y < height / 2; ++y) {
                for (int x = 0; x < width / 2; ++x) {
                    half->data[plane][y * half->linesize[plane] + x] = std::uint8_t(
                        (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1) + 2) >> 2);
                }
            }
        }
        VideoFrameConverter halving;
        VideoFrameConverter reference;
        const QImage halved = halving.convert(*full, size / 2);
        ASSERT_FALSE(halved.isNull());
        EXPECT_TRUE(halved == reference.convert(*half, size / 2)) << size.width() << "x" << size.height();
    }
}

} // namespace
} // namespace orlentis
