#include "CameraVideo/VideoFrameConverter.h"
#include "CameraVideo/PlanarRgbConverter.h"
#include "CameraVideo/PlaneShrinker.h"
#include "CameraVideo/PlaneStretcher.h"
#include "VideoFixtures.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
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

// A full-range BT.709 4:2:0 picture of grey luma and neutral Cr whose Cb follows `ramp` (a ramp, a
// wave) of the chroma sample's index across (or down): where the converter places chroma and how
// much of its detail it keeps shows in each pixel's blue. Null when no buffer could be had.
FramePointer chromaRampFrame(AVPixelFormat format, AVChromaLocation location, QSize size, bool down,
                             const std::function<double(double)>& ramp)
{
    FramePointer frame(av_frame_alloc());
    frame->format = format;
    frame->width = size.width();
    frame->height = size.height();
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_range = AVCOL_RANGE_JPEG;
    frame->chroma_location = location;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    for (int y = 0; y < size.height(); ++y)
        std::fill_n(frame->data[0] + y * frame->linesize[0], size.width(), std::uint8_t(128));
    const QSize chroma = size / 2;
    for (int y = 0; y < chroma.height(); ++y) {
        for (int x = 0; x < chroma.width(); ++x) {
            frame->data[1][y * frame->linesize[1] + x] = std::uint8_t(std::lround(ramp(down ? y : x)));
            frame->data[2][y * frame->linesize[2] + x] = 128;
        }
    }
    return frame;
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

// A picture shown larger than it is decoded, or a little smaller, is interpolated from the four
// nearest samples each way (Catmull-Rom), centre on centre: no blocks (nearest samples), edges not
// blurred as a linear interpolation blurs them, nothing shifted. A grey checkerboard of 8-sample
// squares, scaled, against the cubic interpolation of its samples worked out here.
TEST(VideoFrameConverter, ScalesByCubicInterpolation)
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
    // Catmull-Rom's weights of the samples at -1, 0, 1 and 2 from the one before a position.
    const auto cubic = [](double t) {
        return std::array<double, 4>{(-t * t * t + 2 * t * t - t) / 2, (3 * t * t * t - 5 * t * t + 2) / 2,
                                     (-3 * t * t * t + 4 * t * t + t) / 2, (t * t * t - t * t) / 2};
    };
    for (const QSize shown : {QSize(640, 360), QSize(480, 270), QSize(1280, 720), QSize(304, 171), QSize(336, 189)}) {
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
            const int y0 = int(sy);
            const auto down = cubic(sy - y0);
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < shown.width(); ++x) {
                const double sx = sourceAt(x, size.width(), shown.width());
                const int x0 = int(sx);
                const auto across = cubic(sx - x0);
                double expected = 0;
                for (int j = 0; j < 4; ++j) {
                    for (int k = 0; k < 4; ++k) {
                        expected += down[std::size_t(j)] * across[std::size_t(k)]
                                    * luma(std::clamp(x0 - 1 + k, 0, size.width() - 1), std::clamp(y0 - 1 + j, 0, size.height() - 1));
                    }
                }
                const double error = std::abs(qGreen(row[x]) - std::clamp(expected, 0.0, 255.0));
                if (error > worst) {
                    worst = error;
                    worstAt = QPoint(x, y);
                }
            }
        }
        EXPECT_LE(worst, 5.0) << "shown at " << shown.width() << "x" << shown.height() << ": " << worst
                              << " code values off at " << worstAt.x() << "," << worstAt.y();
    }
}

// Halving takes the rounded mean of each 2x2 block, across whole rows and their ends: the picture
// the converter halves shows exactly what it shows of the blocks averaged here. Chroma sited off
// the middle of its pair is averaged over blocks moved a quarter of a sample its way (3 4 1 eighths
// on the three samples each touches, the edge sample past the ends), so it comes out centred. The
// same at every vector width.
TEST(VideoFrameConverter, HalvesByTheMeanOfEachBlock)
{
    struct Siting {
        AVChromaLocation location;
        int across, down; // quarters of a chroma sample
    };
    const Siting sitings[] = {{AVCHROMA_LOC_CENTER, 0, 0},
                              {AVCHROMA_LOC_LEFT, 1, 0},
                              {AVCHROMA_LOC_TOPLEFT, 1, 1},
                              {AVCHROMA_LOC_BOTTOM, 0, -1}};
    // Weights in quarters of the three samples an area moved by `quarters` touches, from `start`.
    const auto taps = [](int quarters, int& start) {
        start = quarters < 0 ? -1 : 0;
        return std::array<int, 3>{quarters < 0 ? -quarters : 4 - quarters, 4, quarters < 0 ? 4 + quarters : quarters};
    };
    std::mt19937 random(11);
    for (const Siting& siting : sitings) {
        for (const QSize size : {QSize(1920, 1080), QSize(1000, 600), QSize(132, 20)}) {
            const auto frame = [&](QSize frameSize) {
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
            full->chroma_location = siting.location;
            half->chroma_location = AVCHROMA_LOC_CENTER;
            for (int plane = 0; plane < 3; ++plane) {
                const int width = plane ? size.width() / 2 : size.width(), height = plane ? size.height() / 2 : size.height();
                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < width; ++x)
                        full->data[plane][y * full->linesize[plane] + x] = std::uint8_t(random());
                }
                const auto at = [&](int x, int y) {
                    return int(full->data[plane][std::clamp(y, 0, height - 1) * full->linesize[plane] + std::clamp(x, 0, width - 1)]);
                };
                int startX = 0, startY = 0;
                const auto across = taps(plane ? siting.across : 0, startX);
                const auto down = taps(plane ? siting.down : 0, startY);
                for (int y = 0; y < height / 2; ++y) {
                    for (int x = 0; x < width / 2; ++x) {
                        int sum = 0;
                        for (int j = 0; j < 3; ++j) {
                            for (int i = 0; i < 3; ++i)
                                sum += down[std::size_t(j)] * across[std::size_t(i)] * at(2 * x + startX + i, 2 * y + startY + j);
                        }
                        half->data[plane][y * half->linesize[plane] + x] = std::uint8_t((sum + 32) >> 6);
                    }
                }
            }
            VideoFrameConverter reference;
            const QImage expected = reference.convert(*half, size / 2);
            for (const VectorWidth vectors : test::runnableVectorWidths()) {
                VideoFrameConverter halving(vectors);
                const QImage halved = halving.convert(*full, size / 2);
                ASSERT_FALSE(halved.isNull());
                EXPECT_TRUE(halved == expected) << size.width() << "x" << size.height() << " sited " << siting.across << ", "
                                                << siting.down << ", vector width " << int(vectors);
            }
        }
    }
}

// A chroma plane scaled with the picture keeps each sample where the stream's siting puts it: in
// H.264 and H.265 video (and any stream that does not say) a 4:2:0 chroma sample sits on the left
// luma sample of its pair, in JPEG's pictures between the two. A ramp of Cb across (or down) the
// picture, scaled, shows at each output pixel the ramp's value at that pixel's middle: a sample
// placed centre on centre shows it a quarter of a chroma sample off.
TEST(VideoFrameConverter, PlacesChromaAsItsSitingSays)
{
    struct Case {
        const char* name;
        AVPixelFormat format;
        AVChromaLocation location;
        bool down; // the ramp runs down the picture, not across
        double offset; // where the samples sit, in chroma samples, against centre on centre
    };
    const std::vector<Case> cases{
        {"unsaid video: left", AV_PIX_FMT_YUV420P, AVCHROMA_LOC_UNSPECIFIED, false, 0.25},
        {"left", AV_PIX_FMT_YUV420P, AVCHROMA_LOC_LEFT, false, 0.25},
        {"left, down", AV_PIX_FMT_YUV420P, AVCHROMA_LOC_LEFT, true, 0},
        {"centre", AV_PIX_FMT_YUV420P, AVCHROMA_LOC_CENTER, false, 0},
        {"top left, down", AV_PIX_FMT_YUV420P, AVCHROMA_LOC_TOPLEFT, true, 0.25},
        {"unsaid JPEG: centre", AV_PIX_FMT_YUVJ420P, AVCHROMA_LOC_UNSPECIFIED, false, 0},
    };
    const QSize size(12, 12);
    const int chroma = 6;
    // Steep enough that a quarter sample is 7 code values of Cb, within what converts unclipped.
    const auto ramp = [](double position) { return 60 + 27 * position; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FramePointer frame = chromaRampFrame(c.format, c.location, size, c.down, ramp);
        ASSERT_TRUE(frame);
        // Unscaled, each chroma sample colours its own pair of pixels: blue against Cb, read there.
        VideoFrameConverter unscaled;
        const QImage plain = unscaled.convert(*frame, size);
        ASSERT_EQ(plain.size(), size);
        const auto blueAt = [&](const QImage& image, int at) { return qBlue(c.down ? image.pixel(0, at) : image.pixel(at, 0)); };
        const double blueFirst = blueAt(plain, 2), bluePerCb = (blueAt(plain, 8) - blueFirst) / (ramp(4) - ramp(1));
        for (const QSize shown : {QSize(24, 24), QSize(30, 30), QSize(10, 10)}) {
            VideoFrameConverter converter;
            const QImage image = converter.convert(*frame, shown);
            ASSERT_EQ(image.size(), shown);
            const int length = c.down ? shown.height() : shown.width();
            for (int at = 0; at < length; ++at) {
                const double position = (at + 0.5) * chroma / length - 0.5 + c.offset;
                // A cubic filter follows a ramp exactly where its four samples lie inside the picture.
                if (position < 1 || position >= chroma - 2)
                    continue;
                const double expected = blueFirst + (ramp(position) - ramp(1)) * bluePerCb;
                EXPECT_NEAR(blueAt(image, at), expected, 2.5) << "pixel " << at << " of " << length << " shown at "
                                                             << shown.width() << "x" << shown.height();
            }
        }
    }
}

// Shrunk further than the stretcher goes, the chroma still lands where its siting says: halved
// (once, twice), by three, by two thirds, by an uneven factor. A ramp of Cb across (or down), shrunk:
// each pair of output pixels shows on average the ramp's value at the pair's middle, placed by the
// siting; a sample averaged centre on centre shows it a quarter of a source chroma sample off
// (3 code values of Cb, about 5.6 of blue here).
TEST(VideoFrameConverter, ShrinksChromaToWhereItsSitingSays)
{
    struct Case {
        const char* name;
        AVChromaLocation location;
        bool down;
        double offset; // in source chroma samples, against centre on centre
    };
    const std::vector<Case> cases{
        {"unsaid video: left", AVCHROMA_LOC_UNSPECIFIED, false, 0.25},
        {"left, down", AVCHROMA_LOC_LEFT, true, 0},
        {"centre", AVCHROMA_LOC_CENTER, false, 0},
        {"top left, down", AVCHROMA_LOC_TOPLEFT, true, 0.25},
        {"bottom, down", AVCHROMA_LOC_BOTTOM, true, -0.25},
    };
    const QSize size(24, 24);
    const int chroma = 12;
    const auto ramp = [](double position) { return 60 + 12 * position; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FramePointer frame = chromaRampFrame(AV_PIX_FMT_YUV420P, c.location, size, c.down, ramp);
        ASSERT_TRUE(frame);
        VideoFrameConverter unscaled;
        const QImage plain = unscaled.convert(*frame, size);
        ASSERT_EQ(plain.size(), size);
        const auto blueAt = [&](const QImage& image, int at) { return qBlue(c.down ? image.pixel(0, at) : image.pixel(at, 0)); };
        // Calibrated across most of the ramp: blue per Cb read over a short span is a few percent off.
        const double blueFirst = blueAt(plain, 2), bluePerCb = (blueAt(plain, 20) - blueFirst) / (ramp(10) - ramp(1));
        for (const int shown : {12, 6, 8, 16, 10}) {
            VideoFrameConverter converter;
            const QImage image = converter.convert(*frame, QSize(shown, shown));
            ASSERT_EQ(image.size(), QSize(shown, shown));
            const double half = double(chroma) / shown; // half a pair of output pixels, in chroma samples
            int checked = 0;
            for (int pair = 0; 2 * pair + 1 < shown; ++pair) {
                const double position = (2 * pair + 1) * half - 0.5 + c.offset;
                // Areas and filters that reach past the picture's edges do not follow the ramp.
                if (position - half < 1 || position + half > chroma - 2)
                    continue;
                const double expected = blueFirst + (ramp(position) - ramp(1)) * bluePerCb;
                EXPECT_NEAR((blueAt(image, 2 * pair) + blueAt(image, 2 * pair + 1)) / 2.0, expected, 2.5)
                    << "pixels " << 2 * pair << " and " << 2 * pair + 1 << " of " << shown;
                ++checked;
            }
            EXPECT_GT(checked, 0) << shown;
        }
    }
}

// Shown between half and 4/5 of its size, a 4:2:0 picture has more pixels than chroma samples: its
// colour detail all shows. Cb waves four chroma samples long (sited left, as H.264's), shrunk to
// 2/3 and to 7/12: each pixel's blue within a few code values of the wave at that pixel's middle. A
// chroma plane shrunk with the luma first and stretched back loses about half the wave.
TEST(VideoFrameConverter, KeepsTheChromaDetailOfAPictureShownAboveHalfItsSize)
{
    const QSize size(192, 108);
    const int chromaWidth = 96;
    const double pi = std::acos(-1.0);
    const auto wave = [&](double position) { return 128 + 48 * std::sin(2 * pi * position / 4); };
    const FramePointer frame = chromaRampFrame(AV_PIX_FMT_YUV420P, AVCHROMA_LOC_LEFT, size, false, wave);
    ASSERT_TRUE(frame);
    // Full range, Y at 128, Cr neutral: blue is Y + 1.8556 (Cb - 128) by BT.709.
    for (const QSize shown : {QSize(128, 72), QSize(112, 63)}) {
        VideoFrameConverter converter;
        const QImage image = converter.convert(*frame, shown);
        ASSERT_EQ(image.size(), shown);
        double worst = 0;
        for (int x = 0; x < shown.width(); ++x) {
            const double position = (x + 0.5) * chromaWidth / shown.width() - 0.25;
            if (position < 2 || position > chromaWidth - 3)
                continue;
            const double expected = std::clamp(128 + 1.8556 * (wave(position) - 128), 0.0, 255.0);
            worst = std::max(worst, std::abs(qBlue(image.pixel(x, shown.height() / 2)) - expected));
        }
        // Catmull-Rom keeps a wave of four samples to within about a tenth of its height.
        EXPECT_LE(worst, 12) << "shown at " << shown.width() << "x" << shown.height();
    }
}

// Shown between half and 4/5 of its size, a picture's luma is shrunk by area and its chroma
// stretched to every pixel as sited, then converted with every pixel's own chroma: the converter
// gives exactly the samples of those steps run one after another on whole planes, at every vector
// width, on even and odd sizes, the exact 3:2 shrink, and 4:2:2 shown below 4/5 of its height
// (whose chroma is shrunk with the luma, then stretched across). Noise with the extremes 0 and
// 255: a row taken from the wrong line, a tap read past a row's end or a saturated sum shows.
TEST(VideoFrameConverter, ShrinksAboveHalfAsItsPlaneStepsDo)
{
    struct Case {
        AVPixelFormat format;
        QSize size;
        QSize shown;
        AVChromaLocation location;
        PlaneStretcher::Offset sited; // quarters of a chroma sample
    };
    const std::vector<Case> cases{
        {AV_PIX_FMT_YUV420P, {1920, 1080}, {1280, 720}, AVCHROMA_LOC_LEFT, {1, 0}},
        {AV_PIX_FMT_YUV420P, {1920, 1080}, {999, 562}, AVCHROMA_LOC_UNSPECIFIED, {1, 0}},
        {AV_PIX_FMT_YUV420P, {1440, 1080}, {934, 701}, AVCHROMA_LOC_CENTER, {0, 0}},
        {AV_PIX_FMT_YUV420P, {641, 361}, {399, 225}, AVCHROMA_LOC_TOPLEFT, {1, 1}},
        {AV_PIX_FMT_YUV420P, {97, 55}, {61, 35}, AVCHROMA_LOC_BOTTOM, {0, -1}},
        {AV_PIX_FMT_YUV422P, {1280, 720}, {853, 480}, AVCHROMA_LOC_LEFT, {1, 0}},
    };
    std::mt19937 random(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << av_get_pix_fmt_name(c.format) << " " << c.size.width() << "x"
                                        << c.size.height() << " shown at " << c.shown.width() << "x" << c.shown.height());
        FramePointer frame(av_frame_alloc());
        frame->format = c.format;
        frame->width = c.size.width();
        frame->height = c.size.height();
        frame->colorspace = AVCOL_SPC_BT709;
        frame->color_range = AVCOL_RANGE_MPEG;
        frame->chroma_location = c.location;
        ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
        const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(c.format);
        const auto samples = [](int length, int shift) { return -((-length) >> shift); };
        const int shiftX = layout->log2_chroma_w, shiftY = layout->log2_chroma_h;
        const QSize chroma(samples(c.size.width(), shiftX), samples(c.size.height(), shiftY));
        for (int plane = 0; plane < 3; ++plane) {
            const QSize planeSize = plane ? chroma : c.size;
            for (int y = 0; y < planeSize.height(); ++y) {
                for (int x = 0; x < planeSize.width(); ++x) {
                    const unsigned pick = random() % 8;
                    frame->data[plane][y * frame->linesize[plane] + x] = pick == 0 ? 0 : pick == 1 ? 255 : std::uint8_t(random());
                }
            }
        }
        const int width = c.shown.width(), height = c.shown.height();
        const bool chromaFromSource
            = PlaneStretcher::canStretch(chroma.width(), width) && PlaneStretcher::canStretch(chroma.height(), height);
        for (const VectorWidth vectors : test::runnableVectorWidths()) {
            SCOPED_TRACE(testing::Message() << "vector width " << int(vectors));
            std::vector<std::uint8_t> luma(std::size_t(width) * std::size_t(height));
            ASSERT_TRUE(PlaneShrinker(vectors).shrink(frame->data[0], frame->linesize[0], c.size.width(), c.size.height(),
                                                      luma.data(), width, width, height));
            std::vector<std::uint8_t> full[2];
            for (int plane = 1; plane < 3; ++plane) {
                std::vector<std::uint8_t>& out = full[plane - 1];
                out.resize(std::size_t(width) * std::size_t(height));
                if (chromaFromSource) {
                    ASSERT_TRUE(PlaneStretcher(vectors).stretch(frame->data[plane], frame->linesize[plane], chroma.width(),
                                                                chroma.height(), out.data(), width, width, height, c.sited));
                    continue;
                }
                const QSize shrunk(samples(width, shiftX), samples(height, shiftY));
                std::vector<std::uint8_t> averaged(std::size_t(shrunk.width()) * std::size_t(shrunk.height()));
                ASSERT_TRUE(PlaneShrinker(vectors).shrink(frame->data[plane], frame->linesize[plane], chroma.width(),
                                                          chroma.height(), averaged.data(), shrunk.width(), shrunk.width(),
                                                          shrunk.height(), {c.sited.across, 0}));
                ASSERT_TRUE(PlaneStretcher(vectors).stretch(averaged.data(), shrunk.width(), shrunk.width(), shrunk.height(),
                                                            out.data(), width, width, height));
            }
            QImage expected(c.shown, QImage::Format_RGB32);
            const std::uint8_t* const planes[3] = {luma.data(), full[0].data(), full[1].data()};
            const int strides[3] = {width, width, width};
            PlanarRgbConverter(SWS_CS_ITU709, false, vectors)
                .convert(planes, strides, width, height, expected.bits(), int(expected.bytesPerLine()));
            VideoFrameConverter converter(vectors);
            // Twice: the second picture reuses what the first set up.
            for (int round = 0; round < 2; ++round) {
                const QImage image = converter.convert(*frame, c.shown);
                ASSERT_EQ(image.size(), c.shown);
                for (int y = 0; y < height; ++y) {
                    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                    const auto* wanted = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
                    for (int x = 0; x < width; ++x)
                        ASSERT_EQ(row[x], wanted[x]) << "at " << x << "," << y << ", round " << round;
                }
            }
        }
    }
}

} // namespace
} // namespace orlentis
