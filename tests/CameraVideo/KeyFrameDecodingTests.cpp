#include "CameraVideo/KeyFrameDecoding.h"
#include "CameraVideo/VideoFormatDescription.h"
#include "VideoFixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace orlentis {
namespace {

struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

bool samePlanes(const AVFrame& a, const AVFrame& b)
{
    if (a.width != b.width || a.height != b.height || a.format != b.format)
        return false;
    for (int plane = 0; plane < 3; ++plane) {
        const int width = plane ? (a.width + 1) / 2 : a.width, height = plane ? (a.height + 1) / 2 : a.height;
        for (int y = 0; y < height; ++y) {
            if (std::memcmp(a.data[plane] + y * a.linesize[plane], b.data[plane] + y * b.linesize[plane], std::size_t(width)) != 0)
                return false;
        }
    }
    return true;
}

// The first key frame's picture goes into memory written ahead when it fits there, and is the same
// picture as in the decoder's own memory; memory too small is left alone and the decoder uses its
// own. Sizes whose chroma lines need widening to meet the decoder's alignment included.
TEST(KeyFrameDecoding, DecodesIntoSpareMemoryWhereThePictureFits)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    ASSERT_TRUE(codec);
    for (const QSize size : {QSize(64, 48), QSize(200, 120), QSize(1000, 600)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        QTemporaryDir folder;
        const auto path = test::makeQuadrantClip(folder.path(), {QStringLiteral("h264"), QStringLiteral("yuv420p"),
                                                                 {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-bf"), QStringLiteral("2")},
                                                                 false, size.width(), size.height(), 1});
        ASSERT_TRUE(path);
        const auto clip = test::demux(*path);
        ASSERT_TRUE(clip && !clip->frames.empty() && clip->frames[0].isKeyFrame);
        const auto description = VideoFormatDescription::fromParameterSets(clip->format);
        ASSERT_TRUE(description);
        const QByteArrayView record(description->configurationRecord);
        std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
        const QByteArray& unit = clip->frames[0].accessUnit;
        ASSERT_EQ(av_new_packet(packet.get(), int(unit.size())), 0);
        std::memcpy(packet->data, unit.constData(), std::size_t(unit.size()));
        packet->flags |= AV_PKT_FLAG_KEY;

        const DecodedPicture reference = decodeKeyFrameAlone(*codec, record, *packet, 1);
        ASSERT_TRUE(reference);

        SparePictureMemory spare = SparePictureMemory::forPicture(size);
        ASSERT_FALSE(spare.isEmpty());
        const std::uint8_t* begin = spare.data();
        const std::uint8_t* end = begin + spare.size();
        const DecodedPicture picture = decodeKeyFrameAlone(*codec, record, *packet, 1, &spare);
        ASSERT_TRUE(picture);
        EXPECT_TRUE(spare.isEmpty()) << "handed to the picture";
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane ? (picture->height + 1) / 2 : picture->height;
            EXPECT_TRUE(picture->data[plane] >= begin && picture->data[plane] + std::ptrdiff_t(rows) * picture->linesize[plane] <= end)
                << "plane " << plane;
        }
        EXPECT_TRUE(samePlanes(*picture, *reference));

        SparePictureMemory tooSmall = SparePictureMemory::forPicture(QSize(16, 16));
        const DecodedPicture elsewhere = decodeKeyFrameAlone(*codec, record, *packet, 1, &tooSmall);
        ASSERT_TRUE(elsewhere);
        EXPECT_FALSE(tooSmall.isEmpty()) << "left alone";
        EXPECT_TRUE(samePlanes(*elsewhere, *reference));
    }
    EXPECT_TRUE(SparePictureMemory::forPicture({}).isEmpty());
}

} // namespace
} // namespace orlentis
