#include "CameraCapture/CameraMovieRecorder.h"
#include "CaptureTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

namespace orlentis {
namespace {

using namespace std::chrono_literals;

const QStringList kX264{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-bf"), QStringLiteral("0")};
const QStringList kX265{QStringLiteral("-c:v"), QStringLiteral("libx265"), QStringLiteral("-x265-params"),
                        QStringLiteral("log-level=error:bframes=0")};
const QStringList kAom{QStringLiteral("-c:v"), QStringLiteral("libaom-av1"), QStringLiteral("-cpu-used"),
                       QStringLiteral("8"), QStringLiteral("-usage"), QStringLiteral("realtime")};

constexpr std::int64_t kFrameTicks = 9000; // 10 frames a second at 90 kHz
constexpr std::int64_t kOrigin = 90000;    // the first key frame's stream time

LiveAudioFormat pcma()
{
    LiveAudioFormat format;
    format.codec = LiveAudioCodec::of(LiveAudioCodec::Kind::alaw);
    format.sampleRate = 8000;
    format.channels = 1;
    format.bytesPerPacket = 1;
    format.framesPerPacket = 1;
    format.bytesPerFrame = 1;
    format.bitsPerChannel = 8;
    return format;
}

// 20 ms of A-law silence starting at `sample` (8 kHz stream time).
LiveStreamEvent::Payload pcmaAt(std::int64_t sample)
{
    LiveAudioFrame frame;
    frame.format = pcma();
    frame.samples = {QByteArray(160, char(0xD5))};
    frame.presentationTime = {sample, 8000};
    frame.sampleCount = 160;
    return frame;
}

class CameraMovieRecorderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = new QTemporaryDir;
        const auto path = test::makeQuadrantClip(s_folder->path(), {QStringLiteral("h264"), QStringLiteral("yuv420p"), kX264, false, 320, 240, 2});
        ASSERT_TRUE(path);
        s_clip = new test::DemuxedClip(*test::demux(*path));
    }
    static void TearDownTestSuite()
    {
        delete s_clip;
        delete s_folder;
    }

    // Frame `index` of the clip, at stream time `kOrigin` + `index` frames.
    static LiveStreamEvent::Payload video(int index, std::optional<std::int64_t> ticks = std::nullopt)
    {
        LiveVideoFrame frame = s_clip->frames.at(std::size_t(index) % s_clip->frames.size());
        frame.presentationTime = {ticks.value_or(kOrigin + index * kFrameTicks), 90000};
        return frame;
    }

    QUrl movieURL() const { return QUrl::fromLocalFile(m_folder.path() + QStringLiteral("/Cam #1-1.mp4")); }

    std::shared_ptr<CameraMovieRecorder> make(const std::optional<LiveAudioFormat>& audio = std::nullopt,
                                              MovieRecorderEnvironment environment = {})
    {
        auto recorder = CameraMovieRecorder::make(movieURL(), s_clip->format, audio, m_outcome.started(),
                                                  m_outcome.completion(), std::move(environment));
        EXPECT_TRUE(recorder) << (recorder ? "" : recorder.error().message.toStdString());
        return recorder ? *recorder : nullptr;
    }

    RecordedMovie savedMovie()
    {
        EXPECT_TRUE(m_outcome.wait());
        std::lock_guard lock(m_outcome.mutex);
        EXPECT_EQ(m_outcome.completions, 1);
        if (!m_outcome.result || !*m_outcome.result) {
            ADD_FAILURE() << (m_outcome.result ? m_outcome.result->error().message.toStdString() : "no outcome");
            return {};
        }
        return **m_outcome.result;
    }

    QString failure()
    {
        EXPECT_TRUE(m_outcome.wait());
        std::lock_guard lock(m_outcome.mutex);
        EXPECT_EQ(m_outcome.completions, 1);
        if (!m_outcome.result || *m_outcome.result) {
            ADD_FAILURE() << "the recording did not fail";
            return {};
        }
        return m_outcome.result->error().message;
    }

    static inline QTemporaryDir* s_folder = nullptr;
    static inline test::DemuxedClip* s_clip = nullptr;
    QTemporaryDir m_folder;
    test::RecorderOutcome m_outcome;
};

TEST_F(CameraMovieRecorderTest, RecordsVideoAndEncodedAudioFromTheFirstKeyFrame)
{
    const auto recorder = make(pcma());
    ASSERT_TRUE(recorder);
    LiveVideoFrame early = std::get<LiveVideoFrame>(video(1, kOrigin - kFrameTicks));
    early.isKeyFrame = false;
    recorder->receive(early);        // before the first key frame: not in the movie
    recorder->receive(pcmaAt(7000)); // audio before the key frame too
    const int frames = int(s_clip->frames.size());
    std::int64_t sample = 8000 - 4000; // from half a second before the origin
    for (int i = 0; i < frames; ++i) {
        recorder->receive(video(i));
        for (; sample < (kOrigin + (i + 1) * kFrameTicks) * 8000 / 90000 + 4000; sample += 160)
            recorder->receive(pcmaAt(sample)); // runs half a second past the last frame
    }
    recorder->receive(LiveStreamStatus::streaming()); // changes nothing
    recorder->receive(s_clip->format);
    recorder->stop(std::nullopt);
    const RecordedMovie movie = savedMovie();
    recorder->stop(QStringLiteral("late")); // no second report
    EXPECT_EQ(movie.url, movieURL());
    EXPECT_TRUE(movie.hasAudio);
    EXPECT_EQ(movie.warning, std::nullopt);

    const auto probed = test::probe(movie.url.toLocalFile());
    ASSERT_TRUE(probed);
    EXPECT_EQ(probed->codecs, (QStringList{QStringLiteral("h264"), QStringLiteral("aac")}));
    const auto videos = probed->of(QStringLiteral("video"));
    ASSERT_EQ(int(videos.size()), frames);
    EXPECT_TRUE(videos.front().key);
    EXPECT_DOUBLE_EQ(videos.front().pts, 0);
    EXPECT_NEAR(videos.back().end, frames * 0.1, 1e-6); // the last frame keeps the measured interval
    const auto audios = probed->of(QStringLiteral("audio"));
    ASSERT_FALSE(audios.empty());
    for (const auto& packet : audios)
        EXPECT_LE(packet.end, videos.back().end + 1e-6);
    EXPECT_GT(audios.back().end, videos.back().end - 0.3);
    std::lock_guard lock(m_outcome.mutex);
    EXPECT_EQ(m_outcome.starts, 1);
}

struct CodecCase {
    test::ClipRecipe clip;
    QString probedCodec;
};

class CameraMovieRecorderCodecs : public CameraMovieRecorderTest, public ::testing::WithParamInterface<CodecCase> {};

TEST_P(CameraMovieRecorderCodecs, CopiesTheCameraVideoIntoAnMp4)
{
    QTemporaryDir folder;
    const auto path = test::makeQuadrantClip(folder.path(), GetParam().clip);
    ASSERT_TRUE(path);
    const auto clip = test::demux(*path);
    ASSERT_TRUE(clip);
    auto made = CameraMovieRecorder::make(movieURL(), clip->format, std::nullopt, {}, m_outcome.completion());
    ASSERT_TRUE(made) << made.error().message.toStdString();
    const auto recorder = *made;
    for (std::size_t i = 0; i < clip->frames.size(); ++i) {
        LiveVideoFrame frame = clip->frames[i];
        frame.presentationTime = {kOrigin + std::int64_t(i) * kFrameTicks, 90000};
        recorder->receive(frame);
    }
    recorder->stop(std::nullopt);
    const RecordedMovie movie = savedMovie();
    EXPECT_FALSE(movie.hasAudio);
    EXPECT_EQ(movie.warning, QStringLiteral("This camera does not supply an audio track."));
    const auto probed = test::probe(movie.url.toLocalFile());
    ASSERT_TRUE(probed);
    EXPECT_EQ(probed->codecs, QStringList{GetParam().probedCodec});
    EXPECT_EQ(probed->packets.size(), clip->frames.size());
    EXPECT_TRUE(probed->packets.front().key);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, CameraMovieRecorderCodecs,
    ::testing::Values(CodecCase{{QStringLiteral("hevc"), QStringLiteral("yuv420p"), kX265, false, 320, 240, 1}, QStringLiteral("hevc")},
                      CodecCase{{QStringLiteral("av1"), QStringLiteral("yuv420p"), kAom, false, 320, 240, 1}, QStringLiteral("av1")}),
    [](const auto& info) { return info.param.clip.name.toStdString(); });

TEST_F(CameraMovieRecorderTest, FailsWithoutAKeyFrameWithinFifteenSecondsAndLeavesNoFile)
{
    const auto clock = std::make_shared<nimbra::ManualMonotonicClock>();
    const auto recorder = make(std::nullopt, {clock, {}, nullptr});
    ASSERT_TRUE(recorder);
    LiveVideoFrame frame = std::get<LiveVideoFrame>(video(1));
    frame.isKeyFrame = false;
    recorder->receive(frame);
    clock->advance(15s);
    test::waitUntil([] { return false; }, 400); // several watch rounds at exactly 15 s
    {
        std::lock_guard lock(m_outcome.mutex);
        EXPECT_FALSE(m_outcome.result);
    }
    clock->advance(1ms);
    EXPECT_EQ(failure(), QStringLiteral("No complete camera keyframe arrived within 15 seconds."));
    EXPECT_FALSE(QFile::exists(movieURL().toLocalFile()));
}

TEST_F(CameraMovieRecorderTest, AnAudioTimeResetKeepsTheMovieOnceVideoIsWritten)
{
    const auto recorder = make(pcma());
    ASSERT_TRUE(recorder);
    recorder->receive(video(0));
    for (int i = 0; i < 30; ++i)
        recorder->receive(pcmaAt(8000 + 160 * i)); // enough for the encoder to give packets
    for (int i = 1; i <= 8; ++i)
        recorder->receive(video(i));
    recorder->receive(pcmaAt(8080)); // the camera's audio clock went back
    recorder->receive(video(9));
    const RecordedMovie movie = savedMovie();
    EXPECT_EQ(movie.warning, QStringLiteral("The camera sent invalid or reordered audio timestamps."));
    const auto probed = test::probe(movie.url.toLocalFile());
    ASSERT_TRUE(probed);
    EXPECT_GE(probed->of(QStringLiteral("video")).size(), 8u);
    EXPECT_TRUE(movie.hasAudio);
}

TEST_F(CameraMovieRecorderTest, AnAudioFaultBeforeAnyVideoIsWrittenFailsTheRecording)
{
    const auto recorder = make(pcma());
    ASSERT_TRUE(recorder);
    recorder->receive(video(0)); // held back until its successor gives its duration
    recorder->receive(pcmaAt(8160));
    recorder->receive(pcmaAt(8160));
    EXPECT_EQ(failure(), QStringLiteral("The camera sent invalid or reordered audio timestamps."));
    EXPECT_FALSE(QFile::exists(movieURL().toLocalFile()));
}

TEST_F(CameraMovieRecorderTest, ReorderedVideoStopsAndKeepsTheCompletedPart)
{
    const auto recorder = make();
    ASSERT_TRUE(recorder);
    recorder->receive(video(0));
    recorder->receive(video(1));
    recorder->receive(video(2));
    recorder->receive(video(3, kOrigin + 2 * kFrameTicks)); // same time as its predecessor
    const RecordedMovie movie = savedMovie();
    EXPECT_EQ(movie.warning, QStringLiteral("The camera changed its video timing or sent reordered frames. The completed part was saved."));
    const auto probed = test::probe(movie.url.toLocalFile());
    ASSERT_TRUE(probed);
    ASSERT_EQ(probed->packets.size(), 3u);
    EXPECT_NEAR(probed->packets.back().end, 0.3, 1e-6);
}

TEST_F(CameraMovieRecorderTest, StopsWhenTheBudgetRefusesAFrame)
{
    CaptureBufferBudget budget(1'000'000);
    const auto recorder = make(std::nullopt, {{}, {}, &budget});
    ASSERT_TRUE(recorder);
    recorder->receive(video(0));
    recorder->receive(video(1));
    LiveVideoFrame huge = std::get<LiveVideoFrame>(video(2));
    huge.accessUnit = QByteArray(1'000'000, 'x');
    recorder->receive(huge);
    const RecordedMovie movie = savedMovie();
    EXPECT_EQ(movie.warning, QStringLiteral("Recording stopped because the device could not keep up."));
    const auto probed = test::probe(movie.url.toLocalFile());
    ASSERT_TRUE(probed);
    EXPECT_EQ(probed->packets.size(), 2u);
    EXPECT_TRUE(test::waitUntil([&] { return budget.used() == 0; }));
}

TEST_F(CameraMovieRecorderTest, StopsWhenStorageRunsLow)
{
    for (const std::int64_t free : {std::int64_t(67'108'864), std::int64_t(67'108'863)}) {
        SCOPED_TRACE(free);
        test::RecorderOutcome outcome;
        QFile::remove(movieURL().toLocalFile());
        const auto clock = std::make_shared<nimbra::ManualMonotonicClock>();
        const auto capacity = [free](const QString&) -> std::expected<std::optional<std::int64_t>, CaptureFailure> { return free; };
        auto made = CameraMovieRecorder::make(movieURL(), s_clip->format, std::nullopt, {}, outcome.completion(), {clock, capacity, nullptr});
        ASSERT_TRUE(made);
        (*made)->receive(video(0));
        (*made)->receive(video(1));
        clock->advance(2001ms);
        test::waitUntil([] { return false; }, 400);
        (*made)->stop(QStringLiteral("Stopped by the owner."));
        ASSERT_TRUE(outcome.wait());
        std::lock_guard lock(outcome.mutex);
        ASSERT_TRUE(*outcome.result);
        EXPECT_EQ((*outcome.result)->warning, free < 67'108'864 ? QStringLiteral("Recording stopped because storage is almost full.")
                                                                : QStringLiteral("Stopped by the owner."));
    }
}

TEST_F(CameraMovieRecorderTest, RefusesFormatsItCannotRecord)
{
    LiveAudioFormat g726 = pcma();
    g726.codec = LiveAudioCodec::g726(32);
    LiveAudioFormat stereoSix = pcma();
    stereoSix.channels = 6;
    LiveAudioFormat aac = pcma();
    aac.codec = LiveAudioCodec::of(LiveAudioCodec::Kind::aac);
    aac.framesPerPacket = 1024;
    LiveVideoFormat noParameters = s_clip->format;
    noParameters.parameterSets.clear();
    struct Case {
        LiveVideoFormat video;
        std::optional<LiveAudioFormat> audio;
        QString message;
    };
    const Case cases[] = {
        {noParameters, std::nullopt, QStringLiteral("The camera video format is not ready. Try again after video appears.")},
        {s_clip->format, g726, QStringLiteral("Recording does not support this camera's audio format: ") + g726.codec.description() + u'.'},
        {s_clip->format, stereoSix, QStringLiteral("Recording does not support this camera's audio format: G.711 A-law.")},
        {s_clip->format, aac, QStringLiteral("The camera did not provide its AAC audio configuration.")},
    };
    for (const Case& c : cases) {
        const auto made = CameraMovieRecorder::make(movieURL(), c.video, c.audio, {}, m_outcome.completion());
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error().message, c.message);
        EXPECT_FALSE(QFile::exists(movieURL().toLocalFile()));
    }
}

// The recorder's last owner is usually a work item on its own queue: the queue then ends from its
// own thread. Run under AddressSanitizer too.
TEST_F(CameraMovieRecorderTest, DiesOnItsOwnQueueWhenTheOwnerLetsGoFirst)
{
    std::weak_ptr<CameraMovieRecorder> weak;
    std::atomic<bool> completedOnQueue = false;
    {
        auto made = CameraMovieRecorder::make(movieURL(), s_clip->format, pcma(), {},
                                              [&](CameraMovieRecorder::Result result) {
                                                  completedOnQueue = result.has_value()
                                                                     && QThread::currentThread() != qApp->thread();
                                              });
        ASSERT_TRUE(made);
        weak = *made;
        for (int i = 0; i < 5; ++i) {
            (*made)->receive(video(i));
            (*made)->receive(pcmaAt(8000 + 800 * i));
        }
        (*made)->stop(std::nullopt);
    }
    EXPECT_TRUE(test::waitUntil([&] { return weak.expired(); }, 20000));
    EXPECT_TRUE(completedOnQueue);
}

} // namespace
} // namespace orlentis
