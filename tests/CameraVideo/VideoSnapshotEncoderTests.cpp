#include "CameraVideo/VideoSnapshotEncoder.h"
#include "LiveStreaming/AV1Obu.h"
#include "VideoFixtures.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orlentis {
namespace {

const QStringList kX264{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-bf"), QStringLiteral("0")};
const QStringList kX265{QStringLiteral("-c:v"), QStringLiteral("libx265"), QStringLiteral("-x265-params"),
                        QStringLiteral("log-level=error:bframes=0")};
const QStringList kAom{QStringLiteral("-c:v"), QStringLiteral("libaom-av1"), QStringLiteral("-cpu-used"),
                       QStringLiteral("8"), QStringLiteral("-usage"), QStringLiteral("realtime")};

struct SnapshotCase {
    test::ClipRecipe clip;
    std::optional<double> maximumDimension;
    QSize expected;
};

class VideoSnapshotEncoderClips : public ::testing::TestWithParam<SnapshotCase> {};

TEST_P(VideoSnapshotEncoderClips, EncodesTheKeyFrameScaledWithItsQuadrants)
{
    QTemporaryDir folder;
    const SnapshotCase& c = GetParam();
    const auto path = test::makeQuadrantClip(folder.path(), c.clip);
    ASSERT_TRUE(path);
    const auto clip = test::demux(*path);
    ASSERT_TRUE(clip);
    ASSERT_TRUE(clip->frames.front().isKeyFrame);

    const auto jpeg = VideoSnapshotEncoder::jpeg(clip->frames.front(), clip->format, c.maximumDimension);
    ASSERT_TRUE(jpeg);
    const QImage image = QImage::fromData(*jpeg, "JPEG");
    ASSERT_EQ(image.size(), c.expected);
    const auto colours = test::quadrantColours(image);
    for (int i = 0; i < 4; ++i)
        EXPECT_LE(test::colourDistance(colours[i], test::kColourQuadrants[i]), 16) << "quadrant " << i;

    EXPECT_FALSE(VideoSnapshotEncoder::jpeg(clip->frames[1], clip->format, c.maximumDimension)) << "not a key frame";
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, VideoSnapshotEncoderClips,
    ::testing::Values(
        SnapshotCase{{QStringLiteral("h264_720p"), QStringLiteral("yuv420p"), kX264, false, 1280, 720, 1}, 640, {640, 360}},
        SnapshotCase{{QStringLiteral("h265_720p"), QStringLiteral("yuv420p"), kX265, false, 1280, 720, 1}, 640, {640, 360}},
        SnapshotCase{{QStringLiteral("av1_720p"), QStringLiteral("yuv420p10le"), kAom, false, 1280, 720, 1}, 640, {640, 360}},
        SnapshotCase{{QStringLiteral("h264_small"), QStringLiteral("yuv420p"), kX264, false, 320, 240, 1}, 640, {320, 240}},
        SnapshotCase{{QStringLiteral("h264_full"), QStringLiteral("yuv420p"), kX264, false, 480, 270, 1}, std::nullopt, {480, 270}}),
    [](const auto& info) { return info.param.clip.name.toStdString(); });

TEST(VideoSnapshotEncoder, AV1UnitWithoutSequenceHeaderGetsTheStreamsOne)
{
    QTemporaryDir folder;
    const auto path = test::makeQuadrantClip(folder.path(), {QStringLiteral("av1"), QStringLiteral("yuv420p"), kAom, false, 320, 240, 1});
    ASSERT_TRUE(path);
    auto clip = test::demux(*path);
    ASSERT_TRUE(clip);
    QByteArray stripped;
    for (const AV1Obu& obu : AV1Obu::parseLowOverhead(clip->frames.front().accessUnit)) {
        if (obu.obuType() != AV1ObuType::sequenceHeader && obu.obuType() != AV1ObuType::temporalDelimiter)
            stripped += obu.lowOverheadBytes();
    }
    ASSERT_FALSE(stripped.isEmpty());
    clip->frames.front().accessUnit = stripped;
    const auto jpeg = VideoSnapshotEncoder::jpeg(clip->frames.front(), clip->format, 640);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(QImage::fromData(*jpeg, "JPEG").size(), QSize(320, 240));
}

TEST(VideoSnapshotEncoder, ScalingAndUnusableFormats)
{
    EXPECT_EQ(VideoSnapshotEncoder::scaledSize({1920, 1080}, 640), QSize(640, 360));
    EXPECT_EQ(VideoSnapshotEncoder::scaledSize({320, 240}, 640), QSize(320, 240));
    EXPECT_EQ(VideoSnapshotEncoder::scaledSize({1920, 1080}, 0.2), QSize(1, 1)); // below 1 acts as 1
    EXPECT_EQ(VideoSnapshotEncoder::scaledSize({1920, 1080}, std::nullopt), QSize(1920, 1080));

    const QByteArray unit = QByteArray::fromHex("0000000165");
    const auto format = [](LiveVideoCodec codec, std::vector<QByteArray> sets) {
        LiveVideoFormat result;
        result.codec = codec;
        result.parameterSets = std::move(sets);
        return result;
    };
    const LiveVideoFormat unusable[] = {
        format(LiveVideoCodec::h265, {QByteArray::fromHex("4001"), QByteArray::fromHex("4201")}),
        format(LiveVideoCodec::h265, {QByteArray(), QByteArray::fromHex("4201"), QByteArray::fromHex("4401")}),
        format(LiveVideoCodec::av1, {QByteArray::fromHex("12000a")}), // a temporal delimiter
    };
    for (const auto& f : unusable) {
        EXPECT_FALSE(VideoSnapshotEncoder::formatDescription(f));
        LiveVideoFrame frame;
        frame.codec = f.codec;
        frame.accessUnit = unit;
        frame.isKeyFrame = true;
        EXPECT_FALSE(VideoSnapshotEncoder::jpeg(frame, f, 640));
    }
}

} // namespace
} // namespace orlentis
