#include "CameraVideo/AV1DecoderSupport.h"
#include "CameraVideo/VideoFormatDescription.h"
#include "VideoFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orlentis {
namespace {

TEST(VideoFormatDescription, BuildsConfigurationRecordsWithFourByteLengths)
{
    const QByteArray sps = QByteArray::fromHex("6742c01e");
    const QByteArray pps = QByteArray::fromHex("68ce3c80");
    const auto h264 = VideoFormatDescription::h264(sps, pps, LiveVideoDimensions{640, 360});
    ASSERT_TRUE(h264);
    EXPECT_EQ(h264->configurationRecord.toHex(), QByteArray("0142c01effe100046742c01e010004" "68ce3c80"));
    EXPECT_EQ(std::pair(h264->width, h264->height), std::pair(640, 360));

    const auto h265 = VideoFormatDescription::h265(QByteArray::fromHex("4001aa"), QByteArray::fromHex("4201bb"),
                                                   QByteArray::fromHex("4401cc"), std::nullopt);
    ASSERT_TRUE(h265);
    const QByteArray& record = h265->configurationRecord;
    ASSERT_EQ(record.size(), 23 + 3 * 8);
    EXPECT_EQ(quint8(record[21]) & 0x03, 3); // length size minus one
    EXPECT_EQ(record.mid(23, 8).toHex(), QByteArray("a00001" "00034001aa"));
    EXPECT_EQ(h265->width, 0);

    const QByteArray tooLong(0x10000, 'x');
    EXPECT_FALSE(VideoFormatDescription::h264(QByteArray::fromHex("6742"), pps, std::nullopt));
    EXPECT_FALSE(VideoFormatDescription::h264(sps, QByteArray(), std::nullopt));
    EXPECT_FALSE(VideoFormatDescription::h264(sps, tooLong, std::nullopt));
    EXPECT_FALSE(VideoFormatDescription::h265(QByteArray::fromHex("40"), sps, pps, std::nullopt));
}

TEST(AV1DecoderSupport, DescribesTheStreamFromItsSequenceHeaderAndCachesTheHardwareAnswer)
{
    QTemporaryDir folder;
    const QStringList aom{QStringLiteral("-c:v"), QStringLiteral("libaom-av1"), QStringLiteral("-cpu-used"),
                          QStringLiteral("8"), QStringLiteral("-usage"), QStringLiteral("realtime")};
    const auto path = test::makeQuadrantClip(folder.path(), {QStringLiteral("av1"), QStringLiteral("yuv444p10le"), aom, false, 64, 48, 1});
    ASSERT_TRUE(path);
    const auto clip = test::demux(*path);
    ASSERT_TRUE(clip);

    const auto description = AV1DecoderSupport::formatDescription(clip->format);
    ASSERT_TRUE(description);
    EXPECT_EQ(std::pair(description->width, description->height), std::pair(64, 48));
    EXPECT_FALSE(description->fullRange);
    EXPECT_EQ(description->colorTags, (VideoColorTags{VideoColorPrimaries::itu709, VideoTransferFunction::itu709,
                                                      VideoYCbCrMatrix::itu709}));
    const QByteArray& record = description->configurationRecord;
    ASSERT_GT(record.size(), 4);
    EXPECT_EQ(quint8(record[0]), 0x81);
    EXPECT_EQ(quint8(record[1]) >> 5, 1);           // profile 1: 4:4:4
    EXPECT_EQ(quint8(record[2]) & 0x4C, 0x40);      // high bit depth, no subsampling

    // No GPU here: the answer is no, and stays cached for the same first four bytes.
    EXPECT_EQ(AV1DecoderSupport::hardwareCanDecode(*description), AV1DecoderSupport::hardwareDecodingAvailable());
    VideoFormatDescription sameStart = *description;
    sameStart.configurationRecord += QByteArray("more");
    EXPECT_EQ(AV1DecoderSupport::hardwareCanDecode(sameStart), AV1DecoderSupport::hardwareCanDecode(*description));

    LiveVideoFormat wrong = clip->format;
    wrong.codec = LiveVideoCodec::h264;
    EXPECT_FALSE(AV1DecoderSupport::formatDescription(wrong));
    wrong = clip->format;
    wrong.parameterSets = {QByteArray::fromHex("1200")}; // a temporal delimiter
    EXPECT_FALSE(AV1DecoderSupport::formatDescription(wrong));
}

TEST(VideoColor, AV1CodePointsWithoutAMappingGiveNoTag)
{
    EXPECT_EQ(av1ColorTags(2, 2, 2), VideoColorTags{});
    EXPECT_EQ(av1ColorTags(12, 16, 10), (VideoColorTags{VideoColorPrimaries::p3D65, VideoTransferFunction::smpteST2084PQ,
                                                       VideoYCbCrMatrix::itu2020}));
    EXPECT_EQ(av1TransferFunction(15), VideoTransferFunction::itu709);
    EXPECT_EQ(av1YCbCrMatrix(6), VideoYCbCrMatrix::itu601);
    EXPECT_EQ(av1ColorPrimaries(255), std::nullopt);
}

} // namespace
} // namespace orlentis
