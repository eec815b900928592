#include "CameraCapture/PhotoCaptureLibrary.h"
#include "CameraEvents/CameraEventMediaCapture.h"
#include "CameraEvents/EventCaptureList.h"
#include "CameraEvents/EventMediaStream.h"
#include "Support/TestCamera.h"

#include "EventCaptureTestSupport.h"

#include <QFileInfo>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

using namespace orlentis;
using test::probe;
using test::pythonEventIDs;

// Captures from the local GStreamer test camera, through the real session factory, recorder and
// captures folder; the files are checked with ffprobe, Qt's JPEG reader and Python.

namespace {

const QString kAudioLost = QStringLiteral("The camera lost audio packets. Recording stopped to preserve the completed part.");

// Passes everything on, and reports a break in the stream before every frame that is not a key
// frame, as a camera that keeps losing audio packets makes its session do.
class BreakingSink final : public LiveMediaCaptureSink {
public:
    explicit BreakingSink(std::shared_ptr<LiveMediaCaptureSink> inner) : m_inner(std::move(inner)) {}
    void receive(const LiveStreamEvent::Payload& payload) override
    {
        if (const auto* frame = std::get_if<LiveVideoFrame>(&payload); frame && !frame->isKeyFrame)
            m_inner->interrupted(kAudioLost);
        m_inner->receive(payload);
    }
    void interrupted(const QString& reason) override { m_inner->interrupted(reason); }

private:
    const std::shared_ptr<LiveMediaCaptureSink> m_inner;
};

// The real session of the test camera, whose capture sink also hears a break before it starts.
class BreakingSession final : public LiveStreamSession {
public:
    explicit BreakingSession(std::shared_ptr<LiveStreamSession> inner) : m_inner(std::move(inner)) {}
    std::shared_ptr<LiveEventStream> events() const override { return m_inner->events(); }
    QCoro::Task<> start() override { return m_inner->start(); }
    QCoro::Task<> stop() override { return m_inner->stop(); }
    void cancelImmediately(const QString& reason) override { m_inner->cancelImmediately(reason); }
    void setCaptureSink(std::shared_ptr<LiveMediaCaptureSink> sink) override
    {
        if (sink)
            sink->interrupted(kAudioLost);
        m_inner->setCaptureSink(sink ? std::make_shared<BreakingSink>(std::move(sink)) : nullptr);
    }
    void setVideoSink(std::shared_ptr<LiveVideoFrameSink> sink) override { m_inner->setVideoSink(std::move(sink)); }

private:
    const std::shared_ptr<LiveStreamSession> m_inner;
};

QCoro::Task<LiveSessionFactory::SessionResult> breakingSession(CameraRecord record)
{
    auto made = co_await LiveSessionFactory::makeSession(std::move(record), {});
    if (made)
        made->session = std::make_shared<BreakingSession>(made->session);
    co_return made;
}

// Pictures refuses every capture unless `realPictures`, where captures go to the real album.
struct CameraHarness {
    explicit CameraHarness(const QStringList& cameraArguments = {QStringLiteral("--audio"), QStringLiteral("none")},
                           bool realPictures = false, CameraEventMediaCapture::SessionMaker makeSession = {})
        : camera(cameraArguments)
        , files(test::temporaryHome() + QStringLiteral("/Captures"),
                [](const QString&) { return std::optional<std::int64_t>(std::int64_t(1) << 40); })
        , capture(CameraEventMediaCapture::Options{
              .makeSession = makeSession ? std::move(makeSession) : [](CameraRecord record) {
                  return LiveSessionFactory::makeSession(std::move(record), {});
              },
              .files = &files,
              .saveToPhotos = realPictures ? CameraEventMediaCapture::PictureSaver{}
                                           : [this](CaptureAsset asset) -> QCoro::Task<std::optional<QString>> {
                                                 offeredToPictures.push_back(asset);
                                                 co_return std::nullopt;
                                             },
          })
        , record(test::cameraRecord(camera.url()))
    {
    }

    test::TestCamera camera;
    CaptureFiles files;
    std::vector<CaptureAsset> offeredToPictures;
    CameraEventMediaCapture capture;
    CameraRecord record;
};

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

TEST(EventCaptureTestCameraTests, ASnapshotStoresADecodableJPEGWithItsEventList)
{
    CameraHarness harness;
    ASSERT_NE(harness.camera.port(), 0);
    const CameraEvent event = test::eventFor(harness.record, QStringLiteral("motion-1"));
    const auto outcome = QCoro::waitFor(
        harness.capture.execute(test::actionOf(CameraActionKind::snapshot), event, harness.record, {}));
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message().toStdString();
    EXPECT_EQ(outcome->message, QString::fromUtf8(CameraEventMediaCapture::kSavedText));
    ASSERT_EQ(outcome->outputURLs.size(), 1);
    const QString path = QUrl(outcome->outputURLs.first()).toLocalFile();
    QImage picture;
    ASSERT_TRUE(picture.load(path, "JPEG")) << path.toStdString();
    EXPECT_EQ(picture.size(), QSize(640, 360));
    EXPECT_EQ(pythonEventIDs(QFileInfo(path).dir().filePath(QStringLiteral("events.json"))), QStringList{uuidText(event.id)});
    EXPECT_EQ(harness.capture.snapshotsInProgress(), 0u);
}

TEST(EventCaptureTestCameraTests, ASnapshotIsTakenThroughBreaksInTheStreamThatOnlyARecordingMinds)
{
    CameraHarness harness({QStringLiteral("--audio"), QStringLiteral("aac")}, false, &breakingSession);
    ASSERT_NE(harness.camera.port(), 0);
    const auto outcome = QCoro::waitFor(
        harness.capture.execute(test::actionOf(CameraActionKind::snapshot), test::eventFor(harness.record), harness.record, {}));
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message().toStdString();
    EXPECT_EQ(outcome->message, QString::fromUtf8(CameraEventMediaCapture::kSavedText));
    ASSERT_EQ(outcome->outputURLs.size(), 1);
    QImage picture;
    EXPECT_TRUE(picture.load(QUrl(outcome->outputURLs.first()).toLocalFile(), "JPEG"));
}

TEST(EventCaptureTestCameraTests, CapturesKeptOnThisDeviceAreNeverListedAsWaitingForPictures)
{
    CameraHarness harness;
    ASSERT_NE(harness.camera.port(), 0);
    QStringList kept;
    for (const CameraActionKind kind : {CameraActionKind::snapshot, CameraActionKind::recording}) {
        const auto outcome = QCoro::waitFor(
            harness.capture.execute(test::actionOf(kind, 2), test::eventFor(harness.record), harness.record, {}));
        ASSERT_TRUE(outcome.has_value()) << outcome.error().message().toStdString();
        EXPECT_EQ(outcome->message, QString::fromUtf8(CameraEventMediaCapture::kSavedText));
        kept += outcome->outputURLs;
    }
    // A recording on its way to Pictures that its caller stops stays here, where its run points.
    const auto stopped = test::startCapture(harness.capture,
                                            test::actionOf(CameraActionKind::recording, 60, CameraActionDestination::photos),
                                            test::eventFor(harness.record), harness.record);
    ASSERT_TRUE(test::waitUntil([&] { return harness.capture.recordingsStarted() == 1; }, 60000));
    stopped->stop.request_stop();
    ASSERT_TRUE(test::waitUntil([&] { return harness.capture.recordingsInProgress() == 0; }, 30000));

    EXPECT_TRUE(harness.offeredToPictures.empty());
    EXPECT_EQ(test::captureFolders(harness.files).size(), 3);
    EXPECT_TRUE(harness.files.pending().empty());
    for (const QString& url : std::as_const(kept))
        EXPECT_TRUE(QFile::exists(QUrl(url).toLocalFile())) << url.toStdString();
}

TEST(EventCaptureTestCameraTests, AJoinedRecordingIsOneMovieOfItsDurationListingBothEvents)
{
    CameraHarness harness;
    ASSERT_NE(harness.camera.port(), 0);
    const CameraEvent first = test::eventFor(harness.record);
    const CameraEvent second = test::eventFor(harness.record);
    const auto a = test::startCapture(harness.capture, test::actionOf(CameraActionKind::recording, 3), first, harness.record);
    const auto b = test::startCapture(harness.capture, test::actionOf(CameraActionKind::recording, 2), second, harness.record);
    ASSERT_TRUE(test::waitUntil([&] { return a->outcome && b->outcome; }, 90000));
    ASSERT_TRUE(a->outcome->has_value()) << a->outcome->error().message().toStdString();
    ASSERT_TRUE(b->outcome->has_value());
    EXPECT_EQ(**a->outcome, **b->outcome);
    EXPECT_EQ((*a->outcome)->message.toStdString(), CameraEventMediaCapture::kSavedText);
    ASSERT_EQ((*a->outcome)->outputURLs.size(), 1);
    EXPECT_EQ(test::captureFolders(harness.files).size(), 1);

    const QString path = QUrl((*a->outcome)->outputURLs.first()).toLocalFile();
    bool parsed = false;
    const double seconds = probe({QStringLiteral("-show_entries"), QStringLiteral("format=duration"), QStringLiteral("-of"),
                                  QStringLiteral("csv=p=0"), path})
                               .toDouble(&parsed);
    ASSERT_TRUE(parsed);
#if defined(__SANITIZE_THREAD__)
    // The movie's length follows the live stream's pace, which ThreadSanitizer's slowdown stretches.
    EXPECT_GT(seconds, 0.0);
#else
    EXPECT_NEAR(seconds, 3.0, 0.5);
#endif
    EXPECT_EQ(probe({QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                     QStringLiteral("frame=key_frame"), QStringLiteral("-read_intervals"), QStringLiteral("%+#1"),
                     QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1:nokey=1"), path})
                  .section(u'\n', 0, 0)
                  .toStdString(),
              "1");
    EXPECT_EQ(pythonEventIDs(QFileInfo(path).dir().filePath(QStringLiteral("events.json"))),
              (QStringList{uuidText(first.id), uuidText(second.id)}));
    EXPECT_EQ(harness.capture.recordingsInProgress(), 0u);
}

TEST(EventCaptureTestCameraTests, ARefusedPasswordIsReportedInTheSessionsWords)
{
    CameraHarness harness({QStringLiteral("--audio"), QStringLiteral("none"), QStringLiteral("--auth"), QStringLiteral("digest")});
    ASSERT_NE(harness.camera.port(), 0);
    harness.record.username = QStringLiteral("admin");
    harness.record.password = QStringLiteral("wrong");
    for (const CameraActionKind kind : {CameraActionKind::recording, CameraActionKind::snapshot}) {
        const auto outcome = QCoro::waitFor(
            harness.capture.execute(test::actionOf(kind), test::eventFor(harness.record), harness.record, {}));
        ASSERT_FALSE(outcome.has_value());
        EXPECT_TRUE(outcome.error().message().startsWith(QStringLiteral("The camera refused this user name or password.")))
            << outcome.error().message().toStdString();
        EXPECT_FALSE(outcome.error().message().contains(QStringLiteral("wrong")));
    }
    EXPECT_TRUE(test::captureFolders(harness.files).isEmpty());
}

TEST(EventCaptureTestCameraTests, APicturesCaptureThatPicturesRefusesWaitsInCaptures)
{
    CameraHarness harness;
    ASSERT_NE(harness.camera.port(), 0);
    const auto outcome = QCoro::waitFor(harness.capture.execute(
        test::actionOf(CameraActionKind::snapshot, 3, CameraActionDestination::photos), test::eventFor(harness.record),
        harness.record, {}));
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message().toStdString();
    EXPECT_EQ(outcome->message,
              QStringLiteral("The capture could not be saved to Pictures/Orlentis. The file waits in Captures, in Settings."));
    ASSERT_EQ(harness.offeredToPictures.size(), 1u);
    EXPECT_EQ(outcome->outputURLs, QStringList{harness.offeredToPictures[0].url.toString(QUrl::FullyEncoded)});
    // The list was written before the hand-over.
    EXPECT_TRUE(EventCaptureList::read(harness.offeredToPictures[0]).has_value());
    EXPECT_EQ(harness.files.pending().size(), 1u);
}

TEST(EventCaptureTestCameraTests, APicturesCaptureThatPicturesTakesPointsAtItsCopy)
{
    CameraHarness harness({QStringLiteral("--audio"), QStringLiteral("none")}, true);
    ASSERT_NE(harness.camera.port(), 0);
    const auto outcome = QCoro::waitFor(harness.capture.execute(
        test::actionOf(CameraActionKind::snapshot, 3, CameraActionDestination::photos), test::eventFor(harness.record),
        harness.record, {}));
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message().toStdString();
    EXPECT_EQ(outcome->message, QStringLiteral("Capture saved to Pictures/Orlentis."));
    ASSERT_EQ(outcome->outputURLs.size(), 1);
    const QString path = QUrl(outcome->outputURLs.first()).toLocalFile();
    EXPECT_EQ(QFileInfo(path).path(), PhotoCaptureLibrary::picturesFolder());
    QImage picture;
    EXPECT_TRUE(picture.load(path, "JPEG")) << path.toStdString();
    EXPECT_TRUE(test::captureFolders(harness.files).isEmpty()) << "the capture left the captures folder";
}

TEST(EventCaptureTestCameraTests, ACallerWhoLeavesGetsTheCancellationAtOnceAndTheLastOneStopsTheRecording)
{
    CameraHarness harness;
    ASSERT_NE(harness.camera.port(), 0);
    const auto staying = test::startCapture(harness.capture, test::actionOf(CameraActionKind::recording, 60),
                                            test::eventFor(harness.record), harness.record);
    const auto leaving = test::startCapture(harness.capture, test::actionOf(CameraActionKind::recording, 60),
                                            test::eventFor(harness.record), harness.record);
    // Wait until the recording writes, so there is a file to keep.
    ASSERT_TRUE(test::waitUntil([&] { return harness.capture.recordingsStarted() == 1; }, 60000));
    leaving->stop.request_stop();
    ASSERT_TRUE(test::waitUntil([&] { return leaving->outcome.has_value(); }));
    ASSERT_FALSE(leaving->outcome->has_value());
    EXPECT_TRUE(leaving->outcome->error().isCancellation());
    EXPECT_FALSE(staying->outcome.has_value()) << "the recording goes on for the other caller";

    staying->stop.request_stop();
    ASSERT_TRUE(test::waitUntil([&] { return staying->outcome.has_value(); }, 30000));
    ASSERT_FALSE(staying->outcome->has_value());
    EXPECT_TRUE(staying->outcome->error().isCancellation());
    // The job stopped and kept what it recorded.
    ASSERT_TRUE(test::waitUntil([&] { return harness.capture.recordingsInProgress() == 0; }, 30000));
    EXPECT_EQ(test::captureFolders(harness.files).size(), 1);
}

TEST(EventCaptureTestCameraTests, TheCamerasAudioIsRecordedOnlyWhenTheActionAsksForIt)
{
    CameraHarness harness({QStringLiteral("--audio"), QStringLiteral("aac")});
    ASSERT_NE(harness.camera.port(), 0);
    for (const bool includeAudio : {false, true}) {
        auto action = test::actionOf(CameraActionKind::recording, 2);
        action.includeAudio = includeAudio;
        const auto outcome = QCoro::waitFor(harness.capture.execute(action, test::eventFor(harness.record), harness.record, {}));
        ASSERT_TRUE(outcome.has_value()) << outcome.error().message().toStdString();
        EXPECT_EQ(outcome->message.toStdString(), CameraEventMediaCapture::kSavedText) << includeAudio;
        ASSERT_EQ(outcome->outputURLs.size(), 1);
        const QString streams = probe({QStringLiteral("-show_entries"), QStringLiteral("stream=codec_type"), QStringLiteral("-of"),
                                       QStringLiteral("csv=p=0"), QUrl(outcome->outputURLs.first()).toLocalFile()});
        EXPECT_EQ(streams.contains(QStringLiteral("audio")), includeAudio) << streams.toStdString();
        EXPECT_TRUE(streams.contains(QStringLiteral("video")));
    }
}
