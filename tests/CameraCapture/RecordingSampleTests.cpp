#include "CameraCapture/CaptureBufferBudget.h"
#include "CameraCapture/RecordingSample.h"

#include <gtest/gtest.h>

namespace orlentis {
namespace {

TEST(CaptureBufferBudget, GrantsOnlyWholeReservationsWithinTheLimit)
{
    CaptureBufferBudget budget;
    EXPECT_TRUE(budget.reserve(67'108'864));
    EXPECT_FALSE(budget.reserve(1));
    budget.release(67'108'864);
    EXPECT_TRUE(budget.reserve(1));
    EXPECT_FALSE(budget.reserve(-1));
    EXPECT_TRUE(budget.reserve(0));
    EXPECT_EQ(budget.used(), 1);
    EXPECT_EQ(CaptureFailure(QStringLiteral("A.")), CaptureFailure(QStringLiteral("A.")));
    EXPECT_EQ(CaptureFailure(QStringLiteral("A.")).errorDescription(), QStringLiteral("A."));
}

TEST(RecordingSample, WritesTheAacElementaryStreamDescriptor)
{
    const QByteArray cookie = aacElementaryStreamDescriptor(QByteArray::fromHex("1188"));
    EXPECT_EQ(cookie.toHex(), QByteArray("031900000004114015") + QByteArray(22, '0') + "05021188060102");
    EXPECT_EQ(cookie.size(), 27);
    // A 200-byte payload needs the two-byte length form.
    EXPECT_EQ(mpeg4Descriptor(0x05, QByteArray(200, 'x')).left(3).toHex(), QByteArray("058148"));
    EXPECT_EQ(mpeg4Descriptor(0x05, QByteArray(127, 'x')).left(2).toHex(), QByteArray("057f"));
}

TEST(RecordingSample, StripsOneAdtsHeader)
{
    struct Case {
        QByteArray packet;
        std::optional<qsizetype> payload; // none: invalid AAC
    };
    const QByteArray body(100, 'a');
    const Case cases[] = {
        {QByteArray::fromHex("fff1") + QByteArray(5, 0) + body, 100}, // 7-byte header
        {QByteArray::fromHex("fff0") + QByteArray(7, 0) + body, 100}, // 9 bytes with CRC
        {QByteArray::fromHex("fff9") + QByteArray(5, 0) + body, 100}, // MPEG-2 ADTS
        {QByteArray::fromHex("fff2") + body, 102},                    // layer bits set: no header
        {QByteArray("x"), 1},
        {QByteArray(), std::nullopt},
        {QByteArray::fromHex("fff1") + QByteArray(5, 0), std::nullopt}, // only a header
    };
    for (const Case& c : cases) {
        LiveAudioFrame frame;
        frame.format.sampleRate = 48000;
        frame.format.framesPerPacket = 1024;
        frame.samples = {c.packet};
        frame.presentationTime = {48000, 48000};
        const auto samples = aacSamples(frame, MediaTime{0, 90000});
        if (!c.payload) {
            ASSERT_FALSE(samples) << c.packet.toHex().toStdString();
            EXPECT_EQ(samples.error().message, QStringLiteral("The camera sent invalid AAC audio."));
        } else {
            ASSERT_TRUE(samples) << c.packet.toHex().toStdString();
            EXPECT_EQ(samples->front().data.size(), *c.payload);
        }
    }
}

TEST(RecordingSample, TimesPacketsAndFramesFromTheOrigin)
{
    LiveAudioFrame frame;
    frame.format.sampleRate = 48000;
    frame.format.framesPerPacket = 1024;
    frame.samples = {QByteArray("a"), QByteArray("b"), QByteArray("c")};
    frame.presentationTime = {3 * 48000, 48000};
    const auto samples = aacSamples(frame, MediaTime{90000, 90000}); // origin 1 s: the frame is at 2 s
    ASSERT_TRUE(samples);
    ASSERT_EQ(samples->size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ((*samples)[i].presentationTime, (MediaTime{96000 + 1024 * std::int64_t(i), 48000}));
        EXPECT_EQ((*samples)[i].duration, (MediaTime{1024, 48000}));
    }
    frame.samples.clear();
    EXPECT_EQ(aacSamples(frame, {}).error().message, QStringLiteral("The camera sent an empty recording sample."));

    LiveVideoFrame video;
    video.accessUnit = "unit";
    video.presentationTime = {93000, 90000};
    video.isKeyFrame = false;
    const auto sample = videoSample(video, MediaTime{90000, 90000}, MediaTime{1, 30});
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->presentationTime, (MediaTime{3000, 90000}));
    EXPECT_FALSE(sample->isKeyFrame);
    video.accessUnit.clear();
    EXPECT_EQ(videoSample(video, {}, {}).error().message, QStringLiteral("The camera sent an empty recording sample."));

    LiveDecodedAudioFrame chunk;
    chunk.format.sampleRate = 8000;
    chunk.presentationTime = {8000, 8000};
    EXPECT_EQ(pcmSample(chunk, MediaTime{0, 90000}).error().message, QStringLiteral("The camera sent an empty recording sample."));
    chunk.data = QByteArray(320, 0);
    chunk.frameCount = 160;
    const auto pcm = pcmSample(chunk, MediaTime{45000, 90000});
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->presentationTime, (MediaTime{4000, 8000}));
    // Exact across timescales: a 90 kHz origin one tick past a 8 kHz sample rounds down.
    EXPECT_EQ(rebasedTicks(MediaTime{8000, 8000}, MediaTime{1, 90000}, 8000), 7999);
}

} // namespace
} // namespace orlentis
