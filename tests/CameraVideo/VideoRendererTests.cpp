#include "CameraVideo/VideoRenderer.h"
#include "VideoFixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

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

// One second of a 64x48 H.264 clip, without B-frames unless asked, so every access unit gives one picture.
std::optional<test::DemuxedClip> smallH264Clip(const QStringList& options = {QStringLiteral("-bf"), QStringLiteral("0")})
{
    QTemporaryDir folder;
    const QStringList x264 = QStringList{QStringLiteral("-c:v"), QStringLiteral("libx264")} + options;
    const auto path = test::makeQuadrantClip(folder.path(), {QStringLiteral("h264"), QStringLiteral("yuv420p"), x264, false, 64, 48, 1});
    // Demuxed into memory: the folder may go.
    return path ? test::demux(*path) : std::nullopt;
}

// A slot whose every picture is painted as it arrives, as a screen that keeps up would.
std::shared_ptr<LatestFrameSlot> slotPaintedOnArrival()
{
    auto slot = std::make_shared<LatestFrameSlot>();
    slot->setFrameReady([weak = std::weak_ptr(slot)] {
        const auto painted = weak.lock();
        if (!painted)
            return;
        QImage surface(QSize(64, 48), QImage::Format_RGB32);
        QPainter painter(&surface);
        painted->paint(painter, QRectF(0, 0, 64, 48));
    });
    return slot;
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
        // A painter that keeps up: the slot never overflows, so every drop is the renderer's.
        const auto slot = slotPaintedOnArrival();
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

// Slice threads only pay off when a picture has several slices; most cameras send one. A decoder
// prepared from the format alone starts with one thread and takes more when the first picture
// shows several slices.
TEST(VideoRenderer, DecodesOneSlicePicturesOnItsOwnThread)
{
    struct Case {
        const char* slices;
        bool oneThread;
        bool prepared;
    };
    const bool oneCore = std::thread::hardware_concurrency() < 2;
    for (const Case c : {Case{"1", true, false}, Case{"4", oneCore, false}, Case{"1", true, true}, Case{"4", oneCore, true}}) {
        SCOPED_TRACE(std::string(c.slices) + (c.prepared ? " prepared" : ""));
        const auto clip = smallH264Clip({QStringLiteral("-bf"), QStringLiteral("0"), QStringLiteral("-x264-params"),
                                         QStringLiteral("slices=") + QLatin1String(c.slices)});
        ASSERT_TRUE(clip);
        const auto description = std::make_shared<const VideoFormatDescription>(*VideoFormatDescription::fromParameterSets(clip->format));
        auto budget = std::make_shared<DecoderThreadBudget>(8);
        nimbra::SerialQueue queue(QStringLiteral("Orlentis.VideoRendererTest"));
        VideoRenderer renderer(queue, QStringLiteral("Orlentis.VideoRendererTest.Picture"), std::make_shared<LatestFrameSlot>(), budget);
        if (c.prepared) {
            renderer.prepare(description);
            queue.sync([] {});
            EXPECT_EQ(renderer.decoderName(), QStringLiteral("libavcodec")) << "open before the first picture";
            EXPECT_EQ(budget->inUse(), 1);
        }
        renderer.enqueue({description, clip->frames[0].accessUnit, nullptr, true, false});
        queue.sync([] {});
        EXPECT_EQ(renderer.status(), VideoRenderer::Status::rendering);
        EXPECT_EQ(budget->inUse() == 1, c.oneThread) << budget->inUse();
        renderer.close();
        queue.sync([] {});
    }
}

// A decoder holds a key frame back until the reordered pictures after it arrive; the first picture
// is shown from the key frame alone, and not a second time when the decoder gives it. Prepared
// before the key frame, the renderer decodes that picture into memory written ahead.
TEST(VideoRenderer, ShowsTheFirstKeyFrameAtOnceWhenPicturesAreReordered)
{
    const auto clip = smallH264Clip({QStringLiteral("-bf"), QStringLiteral("1")});
    ASSERT_TRUE(clip);
    const auto description = std::make_shared<const VideoFormatDescription>(*VideoFormatDescription::fromParameterSets(clip->format));
    for (const bool prepared : {false, true}) {
        SCOPED_TRACE(prepared ? "prepared" : "not prepared");
        nimbra::SerialQueue queue(QStringLiteral("Orlentis.VideoRendererTest"));
        const auto slot = slotPaintedOnArrival();
        VideoRenderer renderer(queue, QStringLiteral("Orlentis.VideoRendererTest.Picture"), slot);
        if (prepared)
            renderer.prepare(description);
        ASSERT_TRUE(clip->frames[0].isKeyFrame);
        renderer.enqueue({description, clip->frames[0].accessUnit, nullptr, true, false});
        queue.sync([] {});
        EXPECT_TRUE(renderer.isReadyForDisplay());
        EXPECT_EQ(slot->paintedCount(), 1u);

        for (std::size_t i = 1; i < clip->frames.size(); ++i) {
            renderer.enqueue({description, clip->frames[i].accessUnit, nullptr, clip->frames[i].isKeyFrame, false});
            queue.sync([] {});
        }
        // One picture stays in the decoder for reordering; every other one is shown once.
        EXPECT_EQ(slot->paintedCount() + slot->droppedCount(), clip->frames.size() - 1);
        EXPECT_EQ(slot->droppedCount(), 0u);
    }
}

// A moving H.264 clip, so that every access unit changes the picture.
std::optional<test::DemuxedClip> movingH264Clip(const QStringList& encoder)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("moving.mp4"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                                       QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                       QStringLiteral("testsrc2=s=128x96:r=30:d=1"), QStringLiteral("-c:v"),
                                                       QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                                                       QStringLiteral("yuv420p"), QStringLiteral("-g"), QStringLiteral("7")}
                                               + encoder + QStringList{path});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        ADD_FAILURE() << ffmpeg.readAllStandardError().toStdString();
        return std::nullopt;
    }
    return test::demux(path);
}

// The pictures a plain libavcodec decoder gives for a clip.
std::vector<QImage> picturesFromFreshPackets(const test::DemuxedClip& clip, const VideoFormatDescription& description)
{
    std::vector<QImage> pictures;
    AVCodecContext* context = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264));
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const QByteArray& record = description.configurationRecord;
    context->extradata = static_cast<uint8_t*>(av_mallocz(std::size_t(record.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(context->extradata, record.constData(), std::size_t(record.size()));
    context->extradata_size = int(record.size());
    VideoFrameConverter converter;
    if (avcodec_open2(context, context->codec, nullptr) >= 0) {
        for (const auto& unit : clip.frames) {
            if (av_new_packet(packet, int(unit.accessUnit.size())) < 0)
                break;
            std::memcpy(packet->data, unit.accessUnit.constData(), std::size_t(unit.accessUnit.size()));
            avcodec_send_packet(context, packet);
            av_packet_unref(packet);
            while (avcodec_receive_frame(context, frame) >= 0) {
                pictures.push_back(converter.convert(*frame, QSize()).copy());
                av_frame_unref(frame);
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return pictures;
}

// The renderer shows what libavcodec gives for the stream, picture for picture and in order: with
// reordered pictures (the first key frame shown ahead by a decoder of its own, and not again) and
// with slice threads.
TEST(VideoRenderer, ShowsThePicturesLibavcodecGivesForTheStream)
{
    for (const QStringList& encoder : {QStringList{QStringLiteral("-bf"), QStringLiteral("0")},
                                       QStringList{QStringLiteral("-bf"), QStringLiteral("2")},
                                       QStringList{QStringLiteral("-bf"), QStringLiteral("0"), QStringLiteral("-x264-params"),
                                                   QStringLiteral("slices=4")}}) {
        SCOPED_TRACE(encoder.join(u' ').toStdString());
        const auto clip = movingH264Clip(encoder);
        ASSERT_TRUE(clip);
        const auto description = std::make_shared<const VideoFormatDescription>(*VideoFormatDescription::fromParameterSets(clip->format));
        const std::vector<QImage> expected = picturesFromFreshPackets(*clip, *description);
        ASSERT_GE(expected.size(), clip->frames.size() - 2);

        std::mutex lock;
        std::vector<QImage> shown;
        nimbra::SerialQueue queue(QStringLiteral("Orlentis.VideoRendererTest"));
        const auto slot = std::make_shared<LatestFrameSlot>();
        slot->setFrameReady([&, weak = std::weak_ptr(slot)] {
            const auto published = weak.lock();
            QImage surface(QSize(128, 96), QImage::Format_RGB32);
            QPainter painter(&surface);
            published->paint(painter, QRectF(0, 0, 128, 96));
            std::lock_guard guard(lock);
            shown.push_back(published->image().copy());
        });
        {
            VideoRenderer renderer(queue, QStringLiteral("Orlentis.VideoRendererTest.Picture"), slot);
            for (const auto& unit : clip->frames) {
                renderer.enqueue({description, unit.accessUnit, nullptr, unit.isKeyFrame, false});
                queue.sync([] {});
            }
            EXPECT_EQ(renderer.status(), VideoRenderer::Status::rendering);
            renderer.close();
            queue.sync([] {});
        }
        std::lock_guard guard(lock);
        ASSERT_EQ(shown.size(), expected.size());
        for (std::size_t i = 0; i < shown.size(); ++i)
            EXPECT_TRUE(shown[i] == expected[i]) << "picture " << i;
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

// Writes H.264 syntax elements (fixed-width and Exp-Golomb) into an RBSP with its stop bit.
class BitWriter {
public:
    void bits(std::uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i)
            bit((value >> i) & 1);
    }
    void ue(std::uint32_t value)
    {
        const std::uint32_t coded = value + 1;
        const int length = 32 - __builtin_clz(coded);
        bits(0, length - 1);
        bits(coded, length);
    }
    QByteArray nal(std::uint8_t header)
    {
        bit(1);
        while (m_count % 8)
            bit(0);
        QByteArray out(1, char(header));
        int zeros = 0;
        for (const char byte : m_bytes) {
            if (zeros == 2 && std::uint8_t(byte) <= 3) {
                out.append(char(3));
                zeros = 0;
            }
            out.append(byte);
            zeros = byte == 0 ? zeros + 1 : 0;
        }
        return out;
    }

private:
    void bit(std::uint32_t value)
    {
        if (m_count % 8 == 0)
            m_bytes.append(char(0));
        if (value)
            m_bytes.back() = char(m_bytes.back() | (0x80 >> (m_count % 8)));
        ++m_count;
    }
    QByteArray m_bytes;
    int m_count = 0;
};

// A baseline SPS and PPS for a picture of `widthInMacroblocks` × `heightInMacroblocks`, and an IDR
// slice header with nothing behind it: enough for a decoder to size its pictures.
struct OversizedStream {
    QByteArray sps, pps, idr;
};

OversizedStream oversizedStream(std::uint32_t widthInMacroblocks, std::uint32_t heightInMacroblocks)
{
    BitWriter sps;
    sps.bits(66, 8); // baseline
    sps.bits(0, 8);
    sps.bits(51, 8); // level 5.1
    sps.ue(0);       // seq_parameter_set_id
    sps.ue(0);       // log2_max_frame_num_minus4
    sps.ue(2);       // pic_order_cnt_type
    sps.ue(1);       // max_num_ref_frames
    sps.bits(0, 1);  // gaps_in_frame_num_value_allowed_flag
    sps.ue(widthInMacroblocks - 1);
    sps.ue(heightInMacroblocks - 1);
    sps.bits(1, 1); // frame_mbs_only_flag
    sps.bits(1, 1); // direct_8x8_inference_flag
    sps.bits(0, 1); // frame_cropping_flag
    sps.bits(0, 1); // vui_parameters_present_flag
    BitWriter pps;
    pps.ue(0);
    pps.ue(0);
    pps.bits(0, 1); // CAVLC
    pps.bits(0, 1);
    pps.ue(0);      // one slice group
    pps.ue(0);
    pps.ue(0);
    pps.bits(0, 1);
    pps.bits(0, 2);
    pps.ue(0); // pic_init_qp_minus26 (se 0)
    pps.ue(0);
    pps.ue(0);
    pps.bits(1, 1); // deblocking_filter_control_present_flag
    pps.bits(0, 1);
    pps.bits(0, 1);
    BitWriter idr;
    idr.ue(0);      // first_mb_in_slice
    idr.ue(7);      // I slice
    idr.ue(0);      // pic_parameter_set_id
    idr.bits(0, 4); // frame_num
    idr.ue(0);      // idr_pic_id
    idr.bits(0, 2); // no_output_of_prior_pics, long_term_reference
    idr.ue(0);      // slice_qp_delta (se 0)
    idr.ue(1);      // deblocking off
    idr.bits(0xFFFF, 16);
    return {sps.nal(0x67), pps.nal(0x68), QByteArray::fromHex("00000001") + idr.nal(0x65)};
}

TEST(VideoRenderer, RefusesPicturesLargerThanACameraSends)
{
    // 16240 × 16240: one picture alone would take almost 400 MB.
    const OversizedStream stream = oversizedStream(1015, 1015);
    struct Case {
        const char* what;
        bool announceSize;
    };
    for (const Case c : {Case{"size known from the parameter sets", true}, Case{"size found by the decoder", false}}) {
        SCOPED_TRACE(c.what);
        LiveVideoFormat format;
        format.parameterSets = {stream.sps, stream.pps};
        if (c.announceSize)
            format.dimensions = LiveVideoDimensions{16240, 16240};
        const auto description = VideoFormatDescription::fromParameterSets(format);
        ASSERT_TRUE(description);
        nimbra::SerialQueue queue(QStringLiteral("Orlentis.VideoRendererTest"));
        auto slot = std::make_shared<LatestFrameSlot>();
        VideoRenderer renderer(queue, QStringLiteral("Orlentis.VideoRendererTest.Picture"), slot);
        for (int i = 0; i < 3; ++i)
            renderer.enqueue({std::make_shared<const VideoFormatDescription>(*description), stream.idr, nullptr, true, false});
        queue.sync([] {});
        EXPECT_EQ(slot->waitingCount(), 0u);
        EXPECT_NE(renderer.status(), VideoRenderer::Status::rendering);
        if (c.announceSize) {
            ASSERT_EQ(renderer.status(), VideoRenderer::Status::failed);
            EXPECT_EQ(renderer.error(), QStringLiteral("The camera sends pictures larger than 8192 × 8192 pixels or 36 megapixels, which cannot be shown."));
        }
        renderer.flush();
        queue.sync([] {});
    }
}

} // namespace
} // namespace orlentis
