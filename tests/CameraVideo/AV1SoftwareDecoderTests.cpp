#include "CameraVideo/AV1PlaneConverters.h"
#include "CameraVideo/AV1SoftwareDecoder.h"
#include "VideoFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace orlentis {
namespace {

std::uint16_t sampleAt(const std::uint8_t* bytes, int index)
{
    return std::uint16_t(bytes[2 * index] | (bytes[2 * index + 1] << 8));
}

TEST(AV1PlaneConverters, TenBitSamplesMoveToTheTopBitsAndChromaPairsAreCbThenCr)
{
    const std::uint16_t luma[3] = {0, 512, 1023};
    std::array<std::uint8_t, 6> out{};
    orlentis_av1_copy_luma_10(out.data(), 6, reinterpret_cast<const std::uint8_t*>(luma), 6, 3, 1);
    EXPECT_EQ(sampleAt(out.data(), 0), 0);
    EXPECT_EQ(sampleAt(out.data(), 1), 32768);
    EXPECT_EQ(sampleAt(out.data(), 2), 65472);

    const std::uint16_t cb10[2] = {1, 1023}, cr10[2] = {2, 0};
    std::array<std::uint8_t, 8> pairs10{};
    orlentis_av1_interleave_chroma_10(pairs10.data(), 8, reinterpret_cast<const std::uint8_t*>(cb10),
                                      reinterpret_cast<const std::uint8_t*>(cr10), 4, 2, 1);
    EXPECT_EQ((std::array<std::uint16_t, 4>{sampleAt(pairs10.data(), 0), sampleAt(pairs10.data(), 1),
                                            sampleAt(pairs10.data(), 2), sampleAt(pairs10.data(), 3)}),
              (std::array<std::uint16_t, 4>{64, 128, 65472, 0}));

    // Two rows with a source stride wider than the row.
    const std::uint8_t cb[6] = {10, 11, 99, 20, 21, 99}, cr[6] = {30, 31, 99, 40, 41, 99};
    std::array<std::uint8_t, 10> pairs{};
    orlentis_av1_interleave_chroma_8(pairs.data(), 5, cb, cr, 3, 2, 2);
    EXPECT_EQ(pairs, (std::array<std::uint8_t, 10>{10, 30, 11, 31, 0, 20, 40, 21, 41, 0}));
}

TEST(AV1PlaneConverters, FillsNeutralChromaAndWritesNothingForEmptySizes)
{
    std::array<std::uint8_t, 8> fill8{};
    orlentis_av1_fill_chroma_8(fill8.data(), 4, 2, 2);
    EXPECT_EQ(fill8, (std::array<std::uint8_t, 8>{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}));
    std::array<std::uint8_t, 4> fill10{};
    orlentis_av1_fill_chroma_10(fill10.data(), 4, 1, 1);
    EXPECT_EQ(fill10, (std::array<std::uint8_t, 4>{0x00, 0x80, 0x00, 0x80}));

    std::array<std::uint8_t, 4> untouched{1, 2, 3, 4};
    const std::uint8_t source[4] = {9, 9, 9, 9};
    orlentis_av1_copy_luma_8(untouched.data(), 4, source, 4, 0, 1);
    orlentis_av1_copy_luma_10(untouched.data(), 4, source, 4, 2, -1);
    orlentis_av1_fill_chroma_8(untouched.data(), 4, -1, 1);
    orlentis_av1_interleave_chroma_8(untouched.data(), 4, source, source, 4, 1, 0);
    EXPECT_EQ(untouched, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
}

TEST(PixelBuffer, ChromaPlaneOfOddSizesRoundsUp)
{
    PixelBufferPool pool(1921, 1081, PixelFormat::yuv420Video8);
    const auto buffer = pool.makeBuffer();
    EXPECT_EQ(buffer->chromaWidth(), 961);
    EXPECT_EQ(buffer->chromaHeight(), 541);
    PixelBufferPool pool422(1921, 1081, PixelFormat::yuv422Video10);
    EXPECT_EQ(pool422.makeBuffer()->chromaHeight(), 1081);
}

TEST(AV1SoftwareDecoder, ClampsFrameDelayAndDecodesEmptyUnitsToNothing)
{
    const struct {
        int threads, frameDelay, expected;
    } cases[] = {{8, 2, 2}, {1, 2, 1}, {4, 0, 1}, {2, 1, 1}};
    for (const auto& c : cases) {
        auto decoder = AV1SoftwareDecoder::open(c.threads, c.frameDelay);
        ASSERT_TRUE(decoder);
        EXPECT_EQ((*decoder)->frameDelay(), c.expected) << c.threads << " threads, delay " << c.frameDelay;
        EXPECT_EQ((*decoder)->threads(), c.threads);
        auto pictures = (*decoder)->decode(QByteArray(), std::nullopt);
        ASSERT_TRUE(pictures);
        EXPECT_TRUE(pictures->empty());
    }
}

TEST(AV1SoftwareDecoder, FailureSentences)
{
    using Kind = AV1SoftwareDecoder::Failure::Kind;
    const struct {
        AV1SoftwareDecoder::Failure failure;
        const char* text;
    } cases[] = {
        {{Kind::open, -22, {}}, "The AV1 decoder could not start (dav1d -22)."},
        {{Kind::send, -12, {}}, "The AV1 decoder rejected the data (dav1d -12)."},
        {{Kind::picture, -1, {}}, "The AV1 decoder could not decode the frame (dav1d -1)."},
        {{Kind::unsupportedPicture, 0, QStringLiteral("no luma plane")}, "The AV1 picture format is not supported: no luma plane."},
        {{Kind::pixelBuffer, -6682, {}}, "A pixel buffer could not be created (-6682)."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.failure.localizedDescription().toStdString(), c.text);
}

TEST(AV1SoftwareDecoder, MonochromeGivesNeutralChromaAndNewSizesGetNewPools)
{
    QTemporaryDir folder;
    const QStringList aom{QStringLiteral("-c:v"), QStringLiteral("libaom-av1"), QStringLiteral("-cpu-used"),
                          QStringLiteral("8"), QStringLiteral("-usage"), QStringLiteral("realtime")};
    const auto grey = test::makeQuadrantClip(folder.path(), {QStringLiteral("grey"), QStringLiteral("gray"), aom, true, 64, 48, 1});
    const auto small = test::makeQuadrantClip(folder.path(), {QStringLiteral("small"), QStringLiteral("yuv420p"), aom, false, 32, 32, 1});
    ASSERT_TRUE(grey && small);
    const auto greyClip = test::demux(*grey);
    const auto smallClip = test::demux(*small);
    ASSERT_TRUE(greyClip && smallClip);

    auto decoder = AV1SoftwareDecoder::open(1, 1);
    ASSERT_TRUE(decoder);
    const auto decodeKey = [&](const test::DemuxedClip& clip) {
        const QByteArray unit = clip.format.parameterSets.front() + clip.frames.front().accessUnit;
        return (*decoder)->decode(unit, std::chrono::nanoseconds(5));
    };

    auto pictures = decodeKey(*greyClip);
    ASSERT_TRUE(pictures);
    ASSERT_EQ(pictures->size(), 1u);
    const auto& picture = pictures->front();
    EXPECT_TRUE(picture.isKeyFrame);
    EXPECT_EQ(picture.presentationTime, std::chrono::nanoseconds(5));
    const PixelBuffer& buffer = *picture.pixelBuffer;
    EXPECT_EQ(buffer.pixelFormat, PixelFormat::yuv420Video8);
    for (int y = 0; y < buffer.chromaHeight(); ++y) {
        const std::uint8_t* row = buffer.planes[1] + y * buffer.bytesPerRow[1];
        for (int x = 0; x < 2 * buffer.chromaWidth(); ++x)
            ASSERT_EQ(row[x], 0x80) << x << "," << y;
    }
    EXPECT_EQ((*decoder)->poolsCreated(), 1);

    ASSERT_TRUE(decodeKey(*smallClip));
    EXPECT_EQ((*decoder)->poolKey(), (AV1SoftwareDecoder::PoolKey{32, 32, PixelFormat::yuv420Video8}));
    ASSERT_TRUE(decodeKey(*greyClip));
    EXPECT_EQ((*decoder)->poolsCreated(), 3);

    auto untimed = (*decoder)->decode(greyClip->format.parameterSets.front() + greyClip->frames.front().accessUnit, std::nullopt);
    ASSERT_TRUE(untimed);
    ASSERT_FALSE(untimed->empty());
    EXPECT_FALSE(untimed->front().presentationTime);
}

} // namespace
} // namespace orlentis
