#include "CameraVideo/VideoRenderer.h"
#include "VideoFixtures.h"

#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace orlentis {
namespace {

// Holds the renderer's work queue until released, as a slow machine would.
struct QueueBlocker {
    std::mutex lock;
    std::condition_variable changed;
    bool held = true;

    void block(nimbra::SerialQueue& queue)
    {
        queue.async([this] {
            std::unique_lock guard(lock);
            changed.wait(guard, [this] { return !held; });
        });
    }
    void release()
    {
        {
            std::lock_guard guard(lock);
            held = false;
        }
        changed.notify_all();
    }
};

// One second of a 64x48 H.264 clip without B-frames, so every access unit gives one picture.
std::optional<test::DemuxedClip> smallH264Clip()
{
    QTemporaryDir folder;
    const QStringList x264{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-bf"), QStringLiteral("0")};
    const auto path = test::makeQuadrantClip(folder.path(), {QStringLiteral("h264"), QStringLiteral("yuv420p"), x264, false, 64, 48, 1});
    // Demuxed into memory: the folder may go.
    return path ? test::demux(*path) : std::nullopt;
}

TEST(VideoRenderer, RefusesWhileTheQueueIsFullAndFlushDropsWhatWaits)
{
    const auto clip = smallH264Clip();
    ASSERT_TRUE(clip);
    const auto description = std::make_shared<const VideoFormatDescription>(*VideoFormatDescription::fromParameterSets(clip->format));

    nimbra::SerialQueue queue(QStringLiteral("Orlentis.VideoRendererTest"));
    auto slot = std::make_shared<LatestFrameSlot>();
    {
        VideoRenderer renderer(queue, QStringLiteral("Orlentis.VideoRendererTest.Picture"), slot);
        QueueBlocker blocker;
        blocker.block(queue);
        for (int i = 0; i < VideoRenderer::kMaximumQueued; ++i) {
            EXPECT_TRUE(renderer.isReadyForMoreMediaData());
            const auto& frame = clip->frames[std::size_t(i) % clip->frames.size()];
            renderer.enqueue({description, frame.accessUnit, nullptr, i == 0, false});
        }
        EXPECT_FALSE(renderer.isReadyForMoreMediaData());
        renderer.flush();
        blocker.release();
        queue.sync([] {});
        EXPECT_TRUE(renderer.isReadyForMoreMediaData());
        EXPECT_FALSE(renderer.isReadyForDisplay()) << "flushed samples are never shown";
        EXPECT_EQ(renderer.status(), VideoRenderer::Status::unknown);

        renderer.enqueue({description, clip->frames[0].accessUnit, nullptr, true, false});
        queue.sync([] {});
        EXPECT_TRUE(renderer.isReadyForDisplay());
        EXPECT_EQ(renderer.status(), VideoRenderer::Status::rendering);
        EXPECT_EQ(renderer.decoderName(), QStringLiteral("libavcodec"));
        queue.sync([] {});
    }
    EXPECT_EQ(slot->image().size(), QSize(64, 48));
}

// A burst shorter than half the queue is converted picture by picture; a backlog beyond half is
// decoded without converting until the renderer has caught up, and each skipped picture counts.
TEST(VideoRenderer, ConvertsEveryPictureOfABurstAndSkipsOnlyBeyondHalfAQueue)
{
    const auto clip = smallH264Clip();
    ASSERT_TRUE(clip);
    const auto description = std::make_shared<const VideoFormatDescription>(*VideoFormatDescription::fromParameterSets(clip->format));

    struct Case {
        int burst;
        std::uint64_t shown;
        std::uint64_t skipped;
    };
    const int half = VideoRenderer::kMaximumQueued / 2;
    for (const Case c : {Case{5, 5, 0}, Case{VideoRenderer::kMaximumQueued, std::uint64_t(half), std::uint64_t(half)}}) {
        SCOPED_TRACE(c.burst);
        nimbra::SerialQueue queue(QStringLiteral("Orlentis.VideoRendererTest"));
        auto slot = std::make_shared<LatestFrameSlot>();
        // A painter that keeps up: the slot never overflows, so every drop is the renderer's.
        slot->setFrameReady([&slot] {
            QImage surface(QSize(64, 48), QImage::Format_RGB32);
            QPainter painter(&surface);
            slot->paint(painter, QRectF(0, 0, 64, 48));
        });
        VideoRenderer renderer(queue, QStringLiteral("Orlentis.VideoRendererTest.Picture"), slot);
        QueueBlocker blocker;
        blocker.block(queue);
        for (int i = 0; i < c.burst; ++i) {
            const auto& frame = clip->frames[std::size_t(i) % clip->frames.size()];
            renderer.enqueue({description, frame.accessUnit, nullptr, frame.isKeyFrame, false});
        }
        blocker.release();
        queue.sync([] {});
        EXPECT_EQ(slot->paintedCount(), c.shown);
        EXPECT_EQ(slot->droppedCount(), c.skipped);
        EXPECT_EQ(renderer.status(), VideoRenderer::Status::rendering);
    }
}

TEST(VideoRenderer, ADecoderThatCannotOpenFailsUntilFlushed)
{
    nimbra::SerialQueue queue(QStringLiteral("Orlentis.VideoRendererTest"));
    VideoRenderer renderer(queue, QStringLiteral("Orlentis.VideoRendererTest.Picture"), std::make_shared<LatestFrameSlot>());
    VideoFormatDescription broken;
    broken.codec = LiveVideoCodec::h265;
    broken.configurationRecord = QByteArray::fromHex("01ffffffffffffffffffffffffffffffffffffffffff0f01a0ffff0004");
    renderer.enqueue({std::make_shared<const VideoFormatDescription>(broken), QByteArray::fromHex("0000000126"), nullptr, true, false});
    queue.sync([] {});
    ASSERT_EQ(renderer.status(), VideoRenderer::Status::failed);
    EXPECT_TRUE(renderer.error()->startsWith(QStringLiteral("The video decoder could not start (")));
    EXPECT_FALSE(renderer.isReadyForMoreMediaData());

    renderer.flush();
    EXPECT_EQ(renderer.status(), VideoRenderer::Status::unknown);
    EXPECT_FALSE(renderer.error());
    queue.sync([] {});
}

} // namespace
} // namespace orlentis
