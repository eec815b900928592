#include "CameraVideo/DecoderMemoryWarmup.h"
#include "CameraVideo/KeyFrameDecoding.h"
#include "CameraVideo/VideoFormatDescription.h"
#include "VideoFixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include <sys/resource.h>

namespace orlentis {
namespace {

long threadPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// A 1080p key frame decoded on a thread whose memory was warmed takes its decoder's context,
// tables and picture from memory written already: a handful of page faults where a fresh thread
// (a fresh arena, as in this test's own process) takes about 900.
TEST(DecoderMemoryWarmup, AKeyFrameDecodedOnTheWarmedThreadFindsItsMemoryWritten)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer replaces the allocator whose arenas are warmed, and its shadow memory "
                    "faults pages of its own";
#endif
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    ASSERT_TRUE(codec);
    QTemporaryDir folder;
    const auto path = test::makeQuadrantClip(folder.path(), {QStringLiteral("h264"), QStringLiteral("yuv420p"),
                                                             {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                                                              QStringLiteral("ultrafast"), QStringLiteral("-bf"), QStringLiteral("2")},
                                                             false, 1920, 1080, 1});
    ASSERT_TRUE(path);
    const auto clip = test::demux(*path);
    ASSERT_TRUE(clip && !clip->frames.empty() && clip->frames[0].isKeyFrame);
    const auto description = VideoFormatDescription::fromParameterSets(clip->format);
    ASSERT_TRUE(description);
    const QByteArray& unit = clip->frames[0].accessUnit;
    AVPacket* packet = av_packet_alloc();
    ASSERT_EQ(av_new_packet(packet, int(unit.size())), 0);
    std::memcpy(packet->data, unit.constData(), std::size_t(unit.size()));
    packet->flags |= AV_PKT_FLAG_KEY;

    long faults = -1;
    bool decoded = false;
    std::thread([&] {
        warmDecoderMemory(std::size_t(10) << 20);
        const long before = threadPageFaults();
        decoded = decodeKeyFrameAlone(*codec, QByteArrayView(description->configurationRecord), *packet, 1) != nullptr;
        faults = threadPageFaults() - before;
    }).join();
    av_packet_free(&packet);
    ASSERT_TRUE(decoded);
    EXPECT_LT(faults, 100);
}

} // namespace
} // namespace orlentis
