#include "CameraCapture/LiveCameraCapture.h"
#include "Support/TaskResult.h"
#include "CameraRTSP/RtspVideoSession.h"
#include "CaptureTestSupport.h"
#include "Support/TestCamera.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace orlentis {
namespace {

using namespace std::chrono_literals;

const QStringList kX264{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-bf"), QStringLiteral("0")};

class LiveCameraCaptureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = new QTemporaryDir;
        const auto path = test::makeQuadrantClip(s_folder->path(), {QStringLiteral("clip"), QStringLiteral("yuv420p"), kX264, false, 320, 240, 1});
        ASSERT_TRUE(path);
        s_clip = new test::DemuxedClip(*test::demux(*path));
    }
    static void TearDownTestSuite()
    {
        delete s_clip;
        delete s_folder;
    }
    static LiveVideoFrame frame(int index)
    {
        LiveVideoFrame frame = s_clip->frames.at(std::size_t(index));
        frame.presentationTime = {90000 + index * 9000, 90000};
        return frame;
    }
    QUrl movieURL() const { return QUrl::fromLocalFile(m_folder.path() + QStringLiteral("/movie.mp4")); }
    RecordedMovie recordTestCamera(const QString& audio, std::vector<QByteArray>& audioUnits);

    static inline QTemporaryDir* s_folder = nullptr;
    static inline test::DemuxedClip* s_clip = nullptr;
    QTemporaryDir m_folder;
};

TEST_F(LiveCameraCaptureTest, SnapshotsTheNextKeyFrameAtFullSize)
{
    const auto capture = LiveCameraCapture::make();
    auto snapshot = capture->takeSnapshot(10);
    capture->receive(frame(0)); // no format yet: the request waits
    capture->receive(s_clip->format);
    capture->receive(frame(1)); // not a key frame
    auto second = test::runToEnd(capture->takeSnapshot(10));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message, QStringLiteral("A snapshot is already in progress."));
    capture->receive(frame(0));
    const auto result = test::runToEnd(std::move(snapshot));
    ASSERT_TRUE(result) << result.error().message.toStdString();
    EXPECT_EQ(QImage::fromData(result->jpegData(), "JPEG").size(), QSize(320, 240));
    EXPECT_EQ(CaptureBufferBudget::shared().used(), 0);
}

TEST_F(LiveCameraCaptureTest, ABreakInTheStreamEndsARecordingButASnapshotTakesTheNextKeyFrame)
{
    const QString audioLost = QStringLiteral("The camera lost audio packets. Recording stopped to preserve the completed part.");
    const auto capture = LiveCameraCapture::make();
    capture->receive(s_clip->format);
    test::RecorderOutcome outcome;
    ASSERT_TRUE(test::runToEnd(capture->startRecording(movieURL(), outcome.started(), outcome.completion())));
    for (int i = 0; i < 5; ++i)
        capture->receive(frame(i));
    auto snapshot = capture->takeSnapshot(10);
    capture->interrupted(audioLost);
    capture->receive(frame(1));
    capture->interrupted(audioLost);
    capture->receive(frame(0));
    const auto picture = test::runToEnd(std::move(snapshot));
    ASSERT_TRUE(picture) << picture.error().message.toStdString();
    EXPECT_EQ(QImage::fromData(picture->jpegData(), "JPEG").size(), QSize(320, 240));

    ASSERT_TRUE(outcome.wait());
    std::lock_guard lock(outcome.mutex);
    ASSERT_TRUE(*outcome.result) << outcome.result->error().message.toStdString();
    EXPECT_EQ((*outcome.result)->warning, audioLost);
}

TEST_F(LiveCameraCaptureTest, ASnapshotEndsWithTheStreamTimeoutCancellationOrBackground)
{
    const auto capture = LiveCameraCapture::make();
    capture->receive(s_clip->format);
    const auto timedOut = test::runToEnd(capture->takeSnapshot(0.2));
    EXPECT_EQ(timedOut.error().message, QStringLiteral("No complete camera image arrived before the snapshot timed out."));

    auto cancelled = capture->takeSnapshot(10);
    capture->cancelSnapshot();
    EXPECT_EQ(test::runToEnd(std::move(cancelled)).error().message, QStringLiteral("Snapshot cancelled."));

    auto backgrounded = capture->takeSnapshot(10);
    capture->setBackgrounded(true);
    EXPECT_EQ(test::runToEnd(std::move(backgrounded)).error().message, QStringLiteral("Snapshot cancelled when Orlentis entered the background."));
    EXPECT_TRUE(test::runToEnd(capture->takeSnapshot(10)).error().isCancellation);
    capture->setBackgrounded(false);

    auto waiting = capture->takeSnapshot(10);
    capture->endStream(QStringLiteral("The camera stream stopped."));
    EXPECT_EQ(test::runToEnd(std::move(waiting)).error().message, QStringLiteral("The camera stream stopped."));
    EXPECT_TRUE(test::runToEnd(capture->takeSnapshot(10)).error().isCancellation);
    const auto refused = test::runToEnd(capture->startRecording(movieURL(), {}, {}));
    EXPECT_EQ(refused.error().message, QStringLiteral("The camera is not ready to record."));
}

TEST_F(LiveCameraCaptureTest, RecordsUntilBackgroundedAndForgetsOnlyTheRecorderThatReported)
{
    const auto capture = LiveCameraCapture::make();
    const auto early = test::runToEnd(capture->startRecording(movieURL(), {}, {}));
    EXPECT_EQ(early.error().message, QStringLiteral("The camera is not ready to record."));

    capture->receive(s_clip->format);
    test::RecorderOutcome outcome;
    const auto recorder = test::runToEnd(capture->startRecording(movieURL(), outcome.started(), outcome.completion()));
    ASSERT_TRUE(recorder) << recorder.error().message.toStdString();
    EXPECT_TRUE(capture->hasRecorder());
    // A report from some other recorder leaves this one in place.
    capture->recordingFinished(nullptr);
    EXPECT_TRUE(capture->hasRecorder());
    for (int i = 0; i < 5; ++i)
        capture->receive(frame(i));
    capture->setBackgrounded(true);
    capture->setBackgrounded(false); // does not resume it
    ASSERT_TRUE(outcome.wait());
    {
        std::lock_guard lock(outcome.mutex);
        ASSERT_TRUE(*outcome.result);
        EXPECT_EQ((*outcome.result)->warning, QStringLiteral("Recording stopped when Orlentis entered the background."));
    }
    EXPECT_TRUE(test::waitUntil([&] { return !capture->hasRecorder(); }));
}

// As a user would: the local test camera sends H.264 with the given audio; five seconds are
// recorded. `audioUnits` gets every encoded audio packet the session received.
RecordedMovie LiveCameraCaptureTest::recordTestCamera(const QString& audio, std::vector<QByteArray>& audioUnits)
{
    test::TestCamera camera({QStringLiteral("--audio"), audio});
    EXPECT_NE(camera.port(), 0);
    RtspSessionConfiguration configuration;
    configuration.streamURL = camera.url();
    RtspVideoSession session(configuration);
    const auto capture = LiveCameraCapture::make();
    session.setCaptureSink(capture);
    auto started = session.start();
    const auto events = session.events();
    bool sawVideo = false;
    bool sawAudio = false;
    const auto drain = [&] {
        while (const auto event = events->tryNext()) {
            sawVideo = sawVideo || std::holds_alternative<LiveVideoFrame>(event->payload);
            if (const auto* frame = std::get_if<LiveAudioFrame>(&event->payload)) {
                sawAudio = true;
                audioUnits.insert(audioUnits.end(), frame->samples.begin(), frame->samples.end());
            }
        }
    };
    // Both formats are known once frames of both kinds went by.
    EXPECT_TRUE(test::waitUntil([&] {
        drain();
        return sawVideo && sawAudio;
    }, 30000));
    test::RecorderOutcome outcome;
    const auto recording = test::runToEnd(capture->startRecording(movieURL(), outcome.started(), outcome.completion()));
    EXPECT_TRUE(recording) << recording.error().message.toStdString();
    EXPECT_TRUE(test::waitUntil([&] {
        drain();
        std::lock_guard lock(outcome.mutex);
        return outcome.starts > 0 || outcome.result;
    }, 10000));
    std::optional<LiveCameraCapture::SnapshotResult> picture;
    auto pictureTask = [](std::shared_ptr<LiveCameraCapture> capture,
                          std::optional<LiveCameraCapture::SnapshotResult>& picture) -> QCoro::Task<> {
        picture = co_await capture->takeSnapshot(10);
    }(capture, picture);
    test::waitUntil([&] {
        drain();
        return false;
    }, 5000);
    capture->stopRecording(std::nullopt);
    const bool finished = test::waitUntil([&] {
        drain();
        std::lock_guard lock(outcome.mutex);
        return outcome.result.has_value() && picture.has_value();
    }, 20000);
    // Ending the stream settles a snapshot still waiting, so nothing outlives the test.
    capture->endStream(QStringLiteral("The camera stream stopped."));
    auto stopped = session.stop();
    test::waitUntil([&] {
        drain();
        return stopped.isReady() && picture.has_value();
    });
    EXPECT_TRUE(finished);

    EXPECT_TRUE(picture && *picture) << (picture && !*picture ? picture->error().message.toStdString() : std::string());
    if (picture && *picture) {
        EXPECT_EQ(QImage::fromData((*picture)->jpegData(), "JPEG").size(), QSize(640, 360));
    }

    std::lock_guard lock(outcome.mutex);
    if (!outcome.result || !*outcome.result) {
        ADD_FAILURE() << (outcome.result ? outcome.result->error().message.toStdString() : std::string("no result"));
        return {};
    }
    return **outcome.result;
}

void expectFiveSecondsOfBothTracks(const test::ProbedMovie& probed)
{
    EXPECT_EQ(probed.codecs, (QStringList{QStringLiteral("h264"), QStringLiteral("aac")}));
    const auto videos = probed.of(QStringLiteral("video"));
    ASSERT_GT(videos.size(), 50u); // about five seconds at 15 frames a second
    EXPECT_TRUE(videos.front().key);
    EXPECT_DOUBLE_EQ(videos.front().pts, 0);
    EXPECT_GT(videos.back().end, 4.0);
    const auto audios = probed.of(QStringLiteral("audio"));
    ASSERT_GT(audios.size(), 10u);
    for (const auto& packet : audios)
        EXPECT_LE(packet.end, videos.back().end + 1e-6);
}

TEST_F(LiveCameraCaptureTest, RecordsTheTestCameraWithItsAlawAudioAsAac)
{
    std::vector<QByteArray> units;
    const RecordedMovie movie = recordTestCamera(QStringLiteral("pcma"), units);
    EXPECT_TRUE(movie.hasAudio);
    EXPECT_EQ(movie.warning, std::nullopt);
    const auto probed = test::probe(movie.url.toLocalFile());
    ASSERT_TRUE(probed);
    expectFiveSecondsOfBothTracks(*probed);
}

// A camera that sends AAC: its access units go into the movie as they came (a stream copy, no
// re-encode), so the movie's audio packets are a run of the packets the camera sent.
TEST_F(LiveCameraCaptureTest, RecordsTheTestCameraWithItsAacAudioCopied)
{
    std::vector<QByteArray> units;
    const RecordedMovie movie = recordTestCamera(QStringLiteral("aac"), units);
    EXPECT_TRUE(movie.hasAudio);
    EXPECT_EQ(movie.warning, std::nullopt);
    const auto probed = test::probe(movie.url.toLocalFile());
    ASSERT_TRUE(probed);
    expectFiveSecondsOfBothTracks(*probed);

    std::vector<int> sent;
    for (const QByteArray& unit : units)
        sent.push_back(int(unit.size()));
    std::vector<int> recorded;
    for (const auto& packet : probed->of(QStringLiteral("audio")))
        recorded.push_back(packet.size);
    ASSERT_GT(recorded.size(), 100u); // about five seconds of 1,024-sample packets at 48 kHz
    // Runs of 16 packets, in case the test's own event queue let a frame go under load.
    int matched = 0;
    for (std::size_t start = 0; start + 16 <= recorded.size(); start += 16) {
        const auto first = recorded.begin() + std::ptrdiff_t(start);
        matched += std::search(sent.begin(), sent.end(), first, first + 16) != sent.end() ? 1 : 0;
    }
    EXPECT_GE(matched, int(recorded.size() / 16) / 2) << "the recorded packets are the camera's own";
}

} // namespace
} // namespace orlentis
