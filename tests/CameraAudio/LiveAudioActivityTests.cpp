#include "CameraAudio/LiveAudioActivityAnalyzer.h"
#include "CameraAudio/LiveAudioActivityMonitor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace orlentis {
namespace {

using namespace std::chrono_literals;
using Status = LiveAudioActivitySnapshot::Status;
using TimePoint = nimbra::MonotonicClock::TimePoint;

const TimePoint t0(100s);

// Interleaved s16 PCM whose channel c at frame i is value(c, i) in -1 to 1.
LiveDecodedAudioFrame pcm(double rate, std::uint32_t channels, int frames, const std::function<double(std::uint32_t, int)>& value,
                          TimePoint receivedAt = t0)
{
    LiveDecodedAudioFrame frame;
    frame.format = AudioStreamDescription{rate, AudioFormatID::linearPCM, 12, 2 * channels, 1, 2 * channels, channels, 16};
    frame.frameCount = static_cast<std::uint32_t>(frames);
    frame.receivedAt = receivedAt;
    for (int index = 0; index < frames; ++index)
        for (std::uint32_t channel = 0; channel < channels; ++channel) {
            const auto sample = static_cast<std::int16_t>(std::clamp(std::lround(value(channel, index) * 32768.0), -32768L, 32767L));
            frame.data.append(static_cast<char>(sample & 0xFF));
            frame.data.append(static_cast<char>((sample >> 8) & 0xFF));
        }
    return frame;
}

TEST(LiveAudioActivityAnalyzerTest, LevelsWindowsByTheLoudestChannel)
{
    struct Case {
        const char* name;
        std::uint32_t channels;
        std::function<double(std::uint32_t, int)> value;
        double levelDB;
    };
    const std::vector<Case> cases = {
        {"full-scale square on one of two channels", 2, [](std::uint32_t c, int i) { return c == 0 ? (i % 48 < 24 ? 1.0 : -1.0) : 0.0; }, 0.0},
        {"full-scale sine", 1, [](std::uint32_t, int i) { return std::sin(2 * std::numbers::pi * 1000 * i / 48000.0); }, -3.01},
        {"half-scale sine", 1, [](std::uint32_t, int i) { return 0.5 * std::sin(2 * std::numbers::pi * 1000 * i / 48000.0); }, -9.03},
        {"digital silence", 1, [](std::uint32_t, int) { return 0.0; }, -96.0},
    };
    for (const Case& c : cases) {
        LiveAudioActivityAnalyzer analyzer;
        const auto samples = analyzer.analyze(pcm(48000, c.channels, 4800, c.value));
        ASSERT_EQ(samples.size(), 1u) << c.name;
        EXPECT_NEAR(samples[0].levelDB, c.levelDB, 0.01) << c.name;
    }
}

TEST(LiveAudioActivityAnalyzerTest, CarriesAnOpenWindowIntoTheNextFrame)
{
    LiveAudioActivityAnalyzer analyzer;
    const auto quiet = [](std::uint32_t, int) { return 0.01; };
    const auto first = analyzer.analyze(pcm(8000, 1, 2000, quiet));
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].time, t0 - 150ms);
    EXPECT_EQ(first[1].time, t0 - 50ms);
    EXPECT_EQ(analyzer.accumulatedFrames(), 400);
    const auto second = analyzer.analyze(pcm(8000, 1, 400, quiet, t0 + 50ms));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].time, t0 + 50ms);

    LiveDecodedAudioFrame bigEndian = pcm(8000, 1, 800, quiet);
    bigEndian.format.formatFlags |= kAudioFormatFlagIsBigEndian;
    EXPECT_TRUE(analyzer.analyze(bigEndian).empty());
    EXPECT_EQ(analyzer.windowCount(), 3);
}

TEST(LiveAudioActivityAnalyzerTest, CalibratesForTwentyNineWindowsOnTheLowerQuintile)
{
    LiveAudioActivityAnalyzer analyzer;
    std::vector<double> levels;
    for (int window = 1; window <= 30; ++window) {
        const double level = -70.0 + (window % 7) * 3;
        levels.push_back(level);
        const LiveAudioActivitySample sample = analyzer.makeSample(t0, level);
        EXPECT_EQ(sample.isCalibrating, window < 30) << window;
        std::vector<double> sorted = levels;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sample.backgroundDB, sorted[(sorted.size() - 1) / 5]) << window;
    }
}

TEST(LiveAudioActivityAnalyzerTest, BackgroundFallsFastAndRisesSlowly)
{
    LiveAudioActivityAnalyzer analyzer;
    for (int window = 0; window < 300; ++window)
        analyzer.makeSample(t0, -20);
    // A 20 dB quieter scene moves the lower quintile on its 60th window; then 0.6 dB per window.
    for (int window = 1; window <= 59; ++window)
        EXPECT_EQ(analyzer.makeSample(t0, -40).backgroundDB, -20) << window;
    EXPECT_NEAR(analyzer.makeSample(t0, -40).backgroundDB, -20.6, 1e-9);
    EXPECT_NEAR(analyzer.makeSample(t0, -40).backgroundDB, -21.2, 1e-9);
    for (int window = 0; window < 400; ++window)
        analyzer.makeSample(t0, -40);
    EXPECT_EQ(*analyzer.background(), -40);
    // A 20 dB louder scene moves it only once the quintile is loud, by 0.025 dB per window.
    for (int window = 1; window <= 240; ++window)
        EXPECT_EQ(analyzer.makeSample(t0, -20).backgroundDB, -40) << window;
    EXPECT_NEAR(analyzer.makeSample(t0, -20).backgroundDB, -39.975, 1e-9);
    EXPECT_NEAR(analyzer.makeSample(t0, -20).backgroundDB, -39.95, 1e-9);
}

TEST(LiveAudioActivityAnalyzerTest, ActivityPeaksTwentySevenDecibelsAboveBackgroundAndDecays)
{
    LiveAudioActivityAnalyzer analyzer;
    for (int window = 0; window < 30; ++window)
        analyzer.makeSample(t0, -60);
    EXPECT_EQ(analyzer.makeSample(t0, -45).activity, 0.5);
    EXPECT_EQ(analyzer.makeSample(t0, -33).activity, 1.0);
    const double decayed = analyzer.makeSample(t0, -60).activity;
    EXPECT_NEAR(decayed, 0.7514772930752859, 1e-12);
    EXPECT_NEAR(analyzer.makeSample(t0, -60).activity, decayed * 0.7514772930752859, 1e-12);
    EXPECT_NEAR(analyzer.makeSample(t0, -42).activity, 0.625, 1e-12); // a higher target wins over the decay
}

class LiveAudioActivityMonitorTest : public ::testing::Test {
protected:
    static LiveAudioFormat format()
    {
        LiveAudioFormat f;
        f.codec = LiveAudioCodec::hpcm(8000);
        f.sampleRate = 8000;
        f.channels = 1;
        f.bytesPerPacket = 2;
        f.framesPerPacket = 1;
        f.bytesPerFrame = 2;
        f.bitsPerChannel = 16;
        return f;
    }

    // One 100 ms window of quiet PCM per frame, arriving 100 ms apart.
    void feed(int frames, std::int64_t session = 1, const LiveAudioFormat& frameFormat = format())
    {
        for (int index = 0; index < frames; ++index) {
            LiveAudioFrame frame;
            frame.format = frameFormat;
            QByteArray bytes;
            for (int sample = 0; sample < 800; ++sample)
                bytes.append(sample % 2 ? "\x10\x00" : "\xF0\xFF", 2);
            frame.samples = {bytes};
            frame.sampleCount = 800;
            frame.receivedAt = now;
            now += 100ms;
            monitor.enqueue(frame, session);
            monitor.sync();
        }
    }

    LiveAudioActivityMonitor monitor;
    TimePoint now = t0;
};

TEST_F(LiveAudioActivityMonitorTest, PublishesCalibratingThenActiveAndKeepsTheNewest120Samples)
{
    feed(1);
    EXPECT_EQ(monitor.currentSnapshot(now).status, Status::waiting); // metering is off
    EXPECT_TRUE(monitor.currentSnapshot(now).samples.empty());

    monitor.setEnabled(true);
    monitor.beginSession(1);
    feed(29);
    EXPECT_EQ(monitor.currentSnapshot(now).status, Status::calibrating);
    EXPECT_EQ(monitor.currentSnapshot(now).samples.size(), 29u);
    feed(1);
    EXPECT_EQ(monitor.currentSnapshot(now).status, Status::active);
    feed(100);
    const auto snapshot = monitor.currentSnapshot(now);
    EXPECT_EQ(snapshot.samples.size(), 120u);
    EXPECT_NEAR(snapshot.samples.back().levelDB, 20 * std::log10(16.0 / 32768), 0.01);

    const TimePoint newest = snapshot.samples.back().time;
    EXPECT_EQ(monitor.currentSnapshot(newest + 2s).samples.size(), 120u);
    EXPECT_EQ(monitor.currentSnapshot(newest + 2500ms), LiveAudioActivitySnapshot{});
}

TEST_F(LiveAudioActivityMonitorTest, RestartsEmptyTheSnapshotAndIgnoreOtherSessions)
{
    monitor.setEnabled(true);
    monitor.beginSession(1);
    feed(3);
    feed(3, 2); // another session's frames
    EXPECT_EQ(monitor.currentSnapshot(now).samples.size(), 3u);

    monitor.beginSession(1);
    EXPECT_EQ(monitor.currentSnapshot(now), LiveAudioActivitySnapshot{});
    feed(2);
    monitor.resetBackground();
    feed(1);
    EXPECT_EQ(monitor.currentSnapshot(now).samples.size(), 1u);
    EXPECT_TRUE(monitor.currentSnapshot(now).samples.front().isCalibrating);

    monitor.setPresentationActive(false);
    EXPECT_EQ(monitor.currentSnapshot(now).status, Status::paused);
    feed(1);
    EXPECT_TRUE(monitor.currentSnapshot(now).samples.empty());
}

TEST_F(LiveAudioActivityMonitorTest, MarksUnavailableOnlyForTheCurrentSessionOrOnDecoderFailure)
{
    monitor.beginSession(1);
    monitor.markUnavailable(1); // metering is off
    EXPECT_EQ(monitor.currentSnapshot(now).status, Status::waiting);
    monitor.setEnabled(true);
    monitor.markUnavailable(2);
    EXPECT_EQ(monitor.currentSnapshot(now).status, Status::waiting);
    monitor.markUnavailable(1);
    EXPECT_EQ(monitor.currentSnapshot(now).status, Status::unavailable);

    feed(2);
    EXPECT_EQ(monitor.currentSnapshot(now).status, Status::calibrating);
    LiveAudioFormat unplayable = format();
    unplayable.codec = LiveAudioCodec::g726(32);
    feed(1, 1, unplayable);
    EXPECT_EQ(monitor.currentSnapshot(now).status, Status::unavailable);
    EXPECT_TRUE(monitor.currentSnapshot(now).samples.empty());
    feed(1); // the stream's own format again: metering resumes
    EXPECT_EQ(monitor.currentSnapshot(now).status, Status::calibrating);
}

TEST_F(LiveAudioActivityMonitorTest, APauseOfMoreThanTwoSecondsStartsCalibrationAgain)
{
    monitor.setEnabled(true);
    monitor.beginSession(1);
    feed(35);
    EXPECT_EQ(monitor.currentSnapshot(now).status, Status::active);
    now += 2100ms;
    feed(1);
    const auto snapshot = monitor.currentSnapshot(now);
    EXPECT_EQ(snapshot.status, Status::calibrating);
    EXPECT_EQ(snapshot.samples.size(), 1u);
}

} // namespace
} // namespace orlentis
