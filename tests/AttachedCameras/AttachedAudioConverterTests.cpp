#include "AttachedCameras/AttachedAudioConverter.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace orlentis;

namespace {

template <typename T>
QByteArray bytesOf(std::initializer_list<T> values)
{
    QByteArray bytes(qsizetype(values.size() * sizeof(T)), '\0');
    std::memcpy(bytes.data(), values.begin(), values.size() * sizeof(T));
    return bytes;
}

std::vector<std::int16_t> samplesOf(const QByteArray& bytes)
{
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

} // namespace

TEST(AttachedAudioConverter, ConvertsToInterleaved16BitWithAtMostTwoChannels)
{
    struct Case {
        const char* name;
        AttachedAudioSample input;
        std::int64_t channels;
        std::vector<std::int16_t> output;
    };
    const std::vector<Case> cases{
        {"mono float", {48'000, 1, AttachedSampleFormat::float32, bytesOf<float>({0.5f, -1.0f, 2.0f}), {}}, 1,
         {16384, -32767, 32767}},
        {"stereo 16-bit stays", {44'100, 2, AttachedSampleFormat::int16, bytesOf<std::int16_t>({1, -2, 3, -4}), {}}, 2,
         {1, -2, 3, -4}},
        {"four channels of 32-bit keep the first two",
         {16'000, 4, AttachedSampleFormat::int32, bytesOf<std::int32_t>({65536, 131072, 7, 8, -65536, 0, 9, 9}), {}}, 2,
         {1, 2, -1, 0}},
        {"unsigned 8-bit", {8'000, 1, AttachedSampleFormat::uint8, bytesOf<std::uint8_t>({128, 255, 0}), {}}, 1,
         {0, 32512, -32768}},
        {"a partial frame at the end is left out",
         {48'000, 2, AttachedSampleFormat::int16, bytesOf<std::int16_t>({5, 6, 7}), {}}, 2, {5, 6}},
    };
    AttachedAudioConverter converter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frame = converter.convert(c.input, MediaTime{480, 48'000});
        ASSERT_TRUE(frame);
        const std::int64_t frames = std::int64_t(c.output.size()) / c.channels;
        EXPECT_EQ(frame->format.codec, LiveAudioCodec::hpcm(c.input.sampleRate));
        EXPECT_EQ(frame->format.sampleRate, c.input.sampleRate);
        EXPECT_EQ(frame->format.channels, c.channels);
        EXPECT_EQ(frame->format.bytesPerFrame, 2 * c.channels);
        EXPECT_EQ(frame->format.bytesPerPacket, 2 * c.channels);
        EXPECT_EQ(frame->format.framesPerPacket, 1);
        EXPECT_EQ(frame->format.bitsPerChannel, 16);
        ASSERT_EQ(frame->samples.size(), 1u);
        EXPECT_EQ(samplesOf(frame->samples[0]), c.output);
        EXPECT_EQ(frame->sampleCount, frames);
        EXPECT_EQ(frame->duration, (MediaTime{frames, std::int32_t(c.input.sampleRate)}));
        EXPECT_EQ(frame->presentationTime, (MediaTime{480, 48'000}));
    }
}

TEST(AttachedAudioConverter, RefusesWhatItCannotRead)
{
    struct Case {
        AttachedAudioSample input;
        const char* error;
    };
    const std::vector<Case> cases{
        {{0, 1, AttachedSampleFormat::int16, QByteArray(4, '\0'), {}}, "The microphone format is unavailable."},
        {{48'000, 0, AttachedSampleFormat::int16, QByteArray(4, '\0'), {}}, "The microphone format is unavailable."},
        {{48'000, 2, AttachedSampleFormat::int16, QByteArray(), {}}, "The microphone buffer is unavailable."},
        {{48'000, 2, AttachedSampleFormat::float32, QByteArray(7, '\0'), {}}, "The microphone buffer is unavailable."},
    };
    for (const Case& c : cases) {
        const auto frame = AttachedAudioConverter().convert(c.input, {});
        ASSERT_FALSE(frame);
        EXPECT_EQ(frame.error().errorDescription(), QString::fromUtf8(c.error));
    }
}
