#include "AttachedCameras/AttachedVideoEncoder.h"
#include "AttachedCameras/SyntheticCaptureDevice.h"

#include "H264TestDecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>

using namespace orlentis;

namespace {

struct Recorded {
    std::vector<LiveStreamEvent::Payload> payloads;

    AttachedVideoEncoder::Output output()
    {
        return [this](LiveStreamEvent::Payload payload) { payloads.push_back(std::move(payload)); };
    }
};

} // namespace

TEST(AttachedVideoEncoder, BitRateFollowsThePictureSize)
{
    struct Case {
        std::int64_t width;
        std::int64_t height;
        std::int64_t bitRate;
    };
    for (const Case& c : {Case{1920, 1080, 6'220'800}, Case{640, 480, 1'000'000}, Case{3840, 2160, 20'000'000},
                          Case{1280, 720, 2'764'800}}) {
        EXPECT_EQ(AttachedVideoEncoder::averageBitRate(c.width, c.height), c.bitRate) << c.width << "x" << c.height;
    }
}

// Ten seconds of the test pattern at 30 fps: the format comes first, every unit decodes, a key frame
// arrives at least once a second, and the bit rate is within 30% of the asked one, at the floor of
// the bit-rate range and above it.
TEST(AttachedVideoEncoder, EncodesTenSecondsAtTheAskedBitRate)
{
    for (const auto& [width, height] : {std::pair<int, int>{640, 480}, {1280, 720}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        Recorded recorded;
        auto encoder = AttachedVideoEncoder::make(width, height, 30, recorded.output());
        ASSERT_TRUE(encoder) << encoder.error().errorDescription().toStdString();
        constexpr int kFrames = 300;
        for (int index = 0; index < kFrames; ++index) {
            const auto sample = SyntheticCaptureDevice::renderPattern(AttachedPixelFormat::nv12, width, height, index);
            ASSERT_TRUE((*encoder)->encode(sample, MediaTime{index, 30}));
        }

        ASSERT_FALSE(recorded.payloads.empty());
        ASSERT_TRUE(std::holds_alternative<LiveVideoFormat>(recorded.payloads.front()));
        std::optional<LiveVideoFormat> format;
        orlentis::test::H264TestDecoder decoder;
        std::int64_t bytes = 0;
        int frames = 0;
        std::int64_t lastKey = -1;
        for (const auto& payload : recorded.payloads) {
            if (const auto* announced = std::get_if<LiveVideoFormat>(&payload)) {
                EXPECT_FALSE(format) << "the format does not change";
                format = *announced;
                continue;
            }
            const auto& frame = std::get<LiveVideoFrame>(payload);
            ASSERT_TRUE(format);
            EXPECT_EQ(frame.presentationTime, (MediaTime{frames * 3000, 90000}));
            if (frame.isKeyFrame)
                lastKey = frames;
            EXPECT_LE(frames - lastKey, 30) << "frame " << frames << " is over a second from the last key frame";
            EXPECT_TRUE(decoder.decode(*format, frame.accessUnit)) << "frame " << frames;
            bytes += frame.accessUnit.size();
            ++frames;
        }
        EXPECT_EQ(frames, kFrames);
        EXPECT_EQ(decoder.finish(), kFrames);
        EXPECT_EQ(decoder.width(), width);
        ASSERT_EQ(format->parameterSets.size(), 2u);
        EXPECT_EQ(format->parameterSets[0][0] & 0x1F, 7);
        EXPECT_EQ(format->parameterSets[1][0] & 0x1F, 8);
        EXPECT_EQ(static_cast<std::uint8_t>(format->parameterSets[0][1]), 77) << "Main profile";
        EXPECT_EQ(format->dimensions, (LiveVideoDimensions{double(width), double(height)}));

        const double asked = double(AttachedVideoEncoder::averageBitRate(width, height));
        const double bitRate = double(bytes) * 8 / 10.0;
        EXPECT_NEAR(bitRate, asked, asked * 0.3);
    }
}

// Every layout a camera delivers decodes; a camera slower than the expected rate still gets a key
// frame every second of capture time; odd sizes are trimmed to even ones.
TEST(AttachedVideoEncoder, EncodesEveryCaptureLayout)
{
    for (const AttachedPixelFormat layout : {AttachedPixelFormat::yuyv, AttachedPixelFormat::bgra,
                                             AttachedPixelFormat::mjpeg, AttachedPixelFormat::yuv420p}) {
        SCOPED_TRACE(int(layout));
        Recorded recorded;
        auto encoder = AttachedVideoEncoder::make(321, 241, 30, recorded.output());
        ASSERT_TRUE(encoder);
        for (int index = 0; index < 25; ++index) {
            const auto sample = SyntheticCaptureDevice::renderPattern(layout, 321, 241, index);
            ASSERT_TRUE((*encoder)->encode(sample, MediaTime{index, 10})); // 10 fps
        }
        orlentis::test::H264TestDecoder decoder;
        std::optional<LiveVideoFormat> format;
        std::vector<int> keyFrames;
        int frames = 0;
        for (const auto& payload : recorded.payloads) {
            if (const auto* announced = std::get_if<LiveVideoFormat>(&payload)) {
                format = *announced;
                continue;
            }
            const auto& frame = std::get<LiveVideoFrame>(payload);
            EXPECT_TRUE(decoder.decode(*format, frame.accessUnit));
            if (frame.isKeyFrame)
                keyFrames.push_back(frames);
            ++frames;
        }
        EXPECT_EQ(frames, 25);
        EXPECT_EQ(decoder.finish(), 25);
        EXPECT_EQ(decoder.width(), 320);
        EXPECT_EQ(decoder.height(), 240);
        EXPECT_EQ(keyFrames, (std::vector<int>{0, 10, 20}));
    }
}

TEST(AttachedVideoEncoder, DropsUnreadablePictures)
{
    Recorded recorded;
    auto encoder = AttachedVideoEncoder::make(64, 64, 30, recorded.output());
    ASSERT_TRUE(encoder);
    auto shortPicture = SyntheticCaptureDevice::renderPattern(AttachedPixelFormat::nv12, 64, 64, 0);
    shortPicture.data.chop(1);
    auto narrowStride = SyntheticCaptureDevice::renderPattern(AttachedPixelFormat::yuyv, 64, 64, 0);
    narrowStride.bytesPerLine = 64;
    AttachedVideoSample brokenJpeg{AttachedPixelFormat::mjpeg, 64, 64, 0, QByteArray("\xff\xd8\xff\xe0garbage"), {}, {}};
    AttachedVideoSample unknownLayout{AttachedPixelFormat::other, 64, 64, 64, QByteArray(64 * 64 * 4, '\0'), {}, {}};
    for (const auto& sample : {shortPicture, narrowStride, brokenJpeg, unknownLayout})
        EXPECT_TRUE((*encoder)->encode(sample, MediaTime{0, 30}));
    EXPECT_TRUE(recorded.payloads.empty());

    (*encoder)->invalidate();
    EXPECT_TRUE((*encoder)->encode(SyntheticCaptureDevice::renderPattern(AttachedPixelFormat::nv12, 64, 64, 0),
                                   MediaTime{0, 30}));
    EXPECT_TRUE(recorded.payloads.empty());
}
