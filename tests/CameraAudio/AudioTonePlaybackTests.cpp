#include "AudioFixtures.h"
#include "PulseAudioServer.h"

#include "CameraAudio/LiveAudioFrameDecoder.h"
#include "CameraAudio/LiveAudioPlaybackSink.h"
#include "CameraAudio/QtAudioOutputBackend.h"
#include "Support/TestEnvironment.h"

#include <QFile>

#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include <thread>

namespace orlentis {
namespace {

using test::FixtureCodec;
using namespace std::chrono_literals;

// Qt Multimedia connects to one PulseAudio daemon per process, and keeps to it: the suites that
// play share one, started by the first of them and stopped after the process's last test (a whole
// executable runs in one process under make tsan).
class SharedPulseAudio : public ::testing::Environment {
public:
    static void start()
    {
        if (s_pulse)
            return;
        s_pulse = std::make_unique<test::PulseAudioServer>();
        s_startError = s_pulse->start();
    }
    void TearDown() override { s_pulse.reset(); }

    static inline std::unique_ptr<test::PulseAudioServer> s_pulse;
    static inline QString s_startError;
};

[[maybe_unused]] const auto* const kSharedPulseAudio = ::testing::AddGlobalTestEnvironment(new SharedPulseAudio);

// Plays each codec's 1 kHz tone through QAudioSink into a PulseAudio null sink and checks what
// its monitor recorded: the tone's pitch, and its level 6 dB under the decoded level at volume 0.5.
class AudioTonePlaybackTest : public ::testing::TestWithParam<FixtureCodec> {
protected:
    static void SetUpTestSuite() { SharedPulseAudio::start(); }
};

TEST_P(AudioTonePlaybackTest, PlaysTheToneAtItsPitchAndHalfVolume)
{
    QTemporaryDir folder;
    const test::ToneFixture fixture = test::makeToneFixture(GetParam(), folder.path());
    ASSERT_TRUE(fixture.error.isEmpty()) << fixture.error.toStdString();
    LiveAudioFrameDecoder referenceDecoder;
    ASSERT_TRUE(referenceDecoder.configure(fixture.format));
    std::vector<LiveDecodedAudioFrame> reference;
    for (const LiveAudioFrame& frame : fixture.frames) {
        auto decoded = referenceDecoder.decode(frame);
        ASSERT_TRUE(decoded);
        reference.insert(reference.end(), decoded->begin(), decoded->end());
    }
    const double decodedLevel = test::medianBlockLevelDB(test::channelZero(reference), static_cast<double>(fixture.format.sampleRate));

    ASSERT_TRUE(SharedPulseAudio::s_startError.isEmpty()) << SharedPulseAudio::s_startError.toStdString();
    const QString recording = folder.path() + QStringLiteral("/monitor.raw");
    auto recorder = SharedPulseAudio::s_pulse->startRecording(recording);
    {
        auto clock = nimbra::MonotonicClock::system();
        LiveAudioPlaybackSink sink({0, 0, 0.768, 1, 2.0}, QStringLiteral("tone"), std::make_shared<QtAudioOutputBackend>(), clock);
        ASSERT_TRUE(sink.configure(fixture.format));
        sink.setVolume(0.5f);

        // Deliver the frames at the pace a camera would, a few frames ahead.
        const auto begin = std::chrono::steady_clock::now();
        double elapsed = 0;
        for (LiveAudioFrame frame : fixture.frames) {
            std::this_thread::sleep_until(begin + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                      std::chrono::duration<double>(std::max(elapsed - 0.06, 0.0))));
            frame.receivedAt = clock->now();
            sink.enqueue(frame);
            elapsed += LiveAudioJitterBuffer::playbackDurationSeconds(frame);
        }
        EXPECT_TRUE(test::waitUntil([&] {
            const auto depth = sink.player().depth();
            return depth.activeBuffers == 0 && depth.pendingFrames == 0;
        }, 10000));
        // The sink still holds the tail of the tone when the device goes idle.
        std::this_thread::sleep_for(300ms);
        sink.stop(QStringLiteral("tone played"));
    }
    std::this_thread::sleep_for(200ms);
    test::PulseAudioServer::stopProcess(*recorder);

    QFile file(recording);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    std::vector<double> recorded;
    for (qsizetype offset = 0; offset + 1 < bytes.size(); offset += 2)
        recorded.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[offset]) |
                                                     (static_cast<std::uint8_t>(bytes[offset + 1]) << 8)) / 32768.0);
    EXPECT_NEAR(test::peakFrequency(recorded, 48000), 1000, 10);
    EXPECT_NEAR(test::medianBlockLevelDB(recorded, 48000), decodedLevel - 6.02, 1.0);
}

// The Qt output stream on its own, the way the player drives it: a read that finds nothing stops
// QAudioSink's pulling, and a buffer that arrives while the last one is coming back (the player saw
// buffers still in flight, so it neither paused nor restarted the sink) must start it again.
class QtAudioOutputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SharedPulseAudio::start(); }
};

TEST_F(QtAudioOutputTest, PullsAgainWhenABufferArrivesAfterItRanDry)
{
    ASSERT_TRUE(SharedPulseAudio::s_startError.isEmpty()) << SharedPulseAudio::s_startError.toStdString();
    AudioStreamDescription format;
    format.sampleRate = 48000;
    format.formatID = AudioFormatID::linearPCM;
    format.formatFlags = kLinearPCMFlagsSignedPacked;
    format.bytesPerPacket = 4;
    format.framesPerPacket = 1;
    format.bytesPerFrame = 4;
    format.channelsPerFrame = 2;
    format.bitsPerChannel = 16;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<AudioOutputStream::BufferID> returned;
    auto output = QtAudioOutputBackend().makeOutput(format, [&](AudioOutputStream::BufferID buffer) {
        const std::lock_guard held(lock);
        returned.push_back(buffer);
        changed.notify_all();
    });
    ASSERT_TRUE(output) << "no output stream: " << output.error();
    // 50 ms of quiet stereo each.
    const QByteArray quiet(9600, '\0');
    std::vector<AudioOutputStream::BufferID> buffers;
    for (int index = 0; index < 4; ++index) {
        auto buffer = (*output)->allocateBuffer(quiet.size());
        ASSERT_TRUE(buffer);
        buffers.push_back(*buffer);
    }
    const auto waitForReturned = [&](std::size_t count) {
        std::unique_lock held(lock);
        return changed.wait_for(held, 10s, [&] { return returned.size() >= count; });
    };

    ASSERT_EQ((*output)->enqueue(buffers[0], quiet), 0);
    ASSERT_EQ((*output)->enqueue(buffers[1], quiet), 0);
    ASSERT_EQ((*output)->start(), 0);
    // The last buffer comes back only once a read has found nothing more.
    ASSERT_TRUE(waitForReturned(2)) << "the first buffers were not played";

    ASSERT_EQ((*output)->enqueue(buffers[2], quiet), 0);
    ASSERT_EQ((*output)->enqueue(buffers[3], quiet), 0);
    EXPECT_TRUE(waitForReturned(4)) << "the sink stopped pulling after running dry";
    (*output)->stop();
}

INSTANTIATE_TEST_SUITE_P(Codecs, AudioTonePlaybackTest,
                         ::testing::Values(FixtureCodec::aacADTS, FixtureCodec::ulaw, FixtureCodec::alaw,
                                           FixtureCodec::l16, FixtureCodec::pcm, FixtureCodec::mp2,
                                           FixtureCodec::mp3, FixtureCodec::ac3),
                         [](const auto& info) { return test::fixtureName(info.param).toStdString(); });

} // namespace
} // namespace orlentis
