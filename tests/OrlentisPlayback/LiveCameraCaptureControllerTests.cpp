#include "OrlentisPlayback/LiveCameraCaptureController.h"
#include "ClipDemuxer.h"
#include "Support/TaskResult.h"
#include "Support/TestEnvironment.h"
#include "VideoFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

namespace orlentis {
namespace {

class LiveCameraCaptureControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = new QTemporaryDir;
        const QStringList x264{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-bf"), QStringLiteral("0")};
        const auto path = test::makeQuadrantClip(s_folder->path(), {QStringLiteral("clip"), QStringLiteral("yuv420p"), x264, false, 320, 240, 1});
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
        LiveVideoFrame frame = s_clip->frames.at(std::size_t(index) % s_clip->frames.size());
        frame.isKeyFrame = index == 0;
        frame.presentationTime = {90000 + index * 9000, 90000};
        return frame;
    }
    QStringList album() const
    {
        return QDir(PhotoCaptureLibrary::picturesFolder()).entryList(QDir::Files);
    }

    QStringList captures() const
    {
        return QDir(m_files.directory()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    QTimer* messageExpiry()
    {
        return m_controller.findChild<QTimer*>(QStringLiteral("messageExpiry"));
    }
    static void makePicturesAFile()
    {
        QFile pictures(test::temporaryHome() + QStringLiteral("/Pictures"));
        ASSERT_TRUE(pictures.open(QIODevice::WriteOnly));
    }
    // Starts a recording on a fresh stream and feeds it until the recorder reports its start.
    std::shared_ptr<LiveMediaCaptureSink> recordUntilStarted(LiveCameraCaptureController& controller)
    {
        m_next = 0; // a new stream starts on its key frame
        auto sink = controller.beginStream();
        sink->receive(s_clip->format);
        controller.startRecording();
        EXPECT_EQ(controller.recordingState().kind, CameraCaptureController::RecordingKind::starting);
        EXPECT_TRUE(test::waitUntil([&] {
            sink->receive(frame(m_next++));
            return controller.recordingState().kind == CameraCaptureController::RecordingKind::recording;
        }, 20000));
        for (int i = 0; i < 5; ++i)
            sink->receive(frame(m_next++));
        return sink;
    }
    bool waitUntilIdle(LiveCameraCaptureController& controller)
    {
        return test::waitUntil([&] { return controller.recordingState().kind == CameraCaptureController::RecordingKind::idle; },
                               20000);
    }

    static inline QTemporaryDir* s_folder = nullptr;
    static inline test::DemuxedClip* s_clip = nullptr;
    int m_next = 0;
    bool m_permitted = true;
    CaptureFiles m_files{test::temporaryHome() + QStringLiteral("/captures"),
                         [](const QString&) -> std::expected<std::optional<std::int64_t>, CaptureFailure> { return std::nullopt; }};
    PhotoCaptureLibrary m_library{m_files, true, &PhotoCaptureLibrary::requestPictureAccess, &PhotoCaptureLibrary::importPictureAsset};
    LiveCameraCaptureController m_controller{QStringLiteral("Porch"), {[this] { return m_permitted; }, &m_files, &m_library, {}}};
};

TEST_F(LiveCameraCaptureControllerTest, ASnapshotReachesPicturesAtFullSize)
{
    EXPECT_FALSE(test::runToEnd(m_controller.takeSnapshot())); // no stream: nothing attempted
    const auto sink = m_controller.beginStream();
    sink->receive(s_clip->format);
    auto snapshot = m_controller.takeSnapshot();
    EXPECT_TRUE(m_controller.snapshotInProgress());
    EXPECT_FALSE(test::runToEnd(m_controller.takeSnapshot())); // one at a time
    test::waitUntil([] { return false; }, 100);
    sink->receive(frame(0));
    EXPECT_TRUE(test::runToEnd(std::move(snapshot)));
    EXPECT_FALSE(m_controller.snapshotInProgress());
    EXPECT_EQ(m_controller.message(), QStringLiteral("Snapshot saved to Pictures/Orlentis."));
    const QStringList files = album();
    ASSERT_EQ(files.size(), 1);
    // The message tells of the copy in the album, for the controls to open.
    EXPECT_EQ(m_controller.savedFile(), PhotoCaptureLibrary::picturesFolder() + u'/' + files.front());
    EXPECT_TRUE(files.front().startsWith(QStringLiteral("Porch-")));
    EXPECT_EQ(QImage(PhotoCaptureLibrary::picturesFolder() + u'/' + files.front()).size(), QSize(320, 240));
    EXPECT_TRUE(QDir(m_files.directory()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(LiveCameraCaptureControllerTest, ASnapshotPicturesRefusesStaysPending)
{
    makePicturesAFile();
    const auto sink = m_controller.beginStream();
    sink->receive(s_clip->format);
    auto snapshot = m_controller.takeSnapshot();
    test::waitUntil([] { return false; }, 100);
    sink->receive(frame(0));
    EXPECT_FALSE(test::runToEnd(std::move(snapshot)));
    EXPECT_EQ(m_controller.message(), QStringLiteral("Snapshot kept in Captures. Open Settings to retry."));
    ASSERT_NE(messageExpiry(), nullptr);
    EXPECT_EQ(messageExpiry()->interval(), 12000);
    EXPECT_EQ(m_files.pending().size(), 1u);
    EXPECT_TRUE(m_library.message()->startsWith(QStringLiteral("Could not save Porch to Pictures/Orlentis. It stays here so you can try again. ")));

    // Once Pictures is a folder again, a retry takes it.
    QFile::remove(test::temporaryHome() + QStringLiteral("/Pictures"));
    auto retry = [&]() -> QCoro::Task<bool> {
        co_await m_library.retryAll();
        co_return true;
    };
    test::runToEnd(retry());
    EXPECT_TRUE(m_library.pending().empty());
    EXPECT_EQ(album().size(), 1);
    EXPECT_TRUE(captures().isEmpty());
}

TEST_F(LiveCameraCaptureControllerTest, RecordsIntoPicturesAndStopsForTheBackground)
{
    auto idleWait = [&]() -> QCoro::Task<bool> {
        co_await m_controller.stopAndWait(); // nothing to wait for
        co_return true;
    };
    test::runToEnd(idleWait());
    const auto sink = recordUntilStarted(m_controller);
    EXPECT_TRUE(m_controller.canStop());
    m_controller.stopForBackground();
    EXPECT_EQ(m_controller.recordingState().kind, CameraCaptureController::RecordingKind::saving);
    EXPECT_FALSE(m_controller.canStop());
    ASSERT_TRUE(waitUntilIdle(m_controller));
    EXPECT_EQ(m_controller.message(), QStringLiteral("Recording saved to Pictures/Orlentis. Recording stopped when Orlentis entered the background."));
    EXPECT_EQ(messageExpiry()->interval(), 12000);
    const QStringList files = album();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files.front().endsWith(QStringLiteral(".mp4")));
    EXPECT_TRUE(captures().isEmpty());

    // Nothing starts in the background, and nothing restarts after it.
    m_controller.startRecording();
    EXPECT_EQ(m_controller.recordingState().kind, CameraCaptureController::RecordingKind::idle);
    EXPECT_FALSE(test::runToEnd(m_controller.takeSnapshot()));
    m_controller.resumeFromBackground();
    EXPECT_EQ(m_controller.recordingState().kind, CameraCaptureController::RecordingKind::idle);
    m_controller.startRecording();
    EXPECT_EQ(m_controller.recordingState().kind, CameraCaptureController::RecordingKind::starting);
    EXPECT_FALSE(m_controller.message()); // a new recording clears the message
    m_controller.stopRecording(std::nullopt);
    EXPECT_EQ(m_controller.recordingState().kind, CameraCaptureController::RecordingKind::saving);
    m_controller.stopRecording(QStringLiteral("ignored")); // while saving: nothing changes
    EXPECT_EQ(m_controller.recordingState().kind, CameraCaptureController::RecordingKind::saving);
    auto stopWait = [&]() -> QCoro::Task<bool> {
        co_await m_controller.stopAndWait();
        co_return true;
    };
    test::runToEnd(stopWait());
    EXPECT_EQ(m_controller.recordingState().kind, CameraCaptureController::RecordingKind::idle);
}

TEST_F(LiveCameraCaptureControllerTest, StopReasonsEndTheMessage)
{
    // A restarted stream and a managed policy that turns capture off each stop the recording
    // with their reason, and the movie is still saved.
    const struct {
        const char* reason;
        std::function<void(LiveCameraCaptureController&)> stop;
    } cases[] = {
        {"The camera stream restarted.", [](LiveCameraCaptureController& controller) { controller.beginStream(); }},
        {"capture disabled", [this](LiveCameraCaptureController& controller) {
             controller.applyManagedPolicy(); // permitted: nothing changes
             EXPECT_EQ(controller.recordingState().kind, CameraCaptureController::RecordingKind::recording);
             m_permitted = false;
             controller.applyManagedPolicy();
         }},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.reason);
        m_permitted = true;
        const auto sink = recordUntilStarted(m_controller);
        entry.stop(m_controller);
        ASSERT_TRUE(waitUntilIdle(m_controller));
        EXPECT_EQ(m_controller.message(), QStringLiteral("Recording saved to Pictures/Orlentis. ") + QString::fromUtf8(entry.reason));
    }
    EXPECT_EQ(album().size(), 2);

    // Not permitted: nothing starts, and nothing is said.
    const auto sink = m_controller.beginStream();
    sink->receive(s_clip->format);
    m_controller.startRecording();
    EXPECT_EQ(m_controller.recordingState().kind, CameraCaptureController::RecordingKind::idle);
    EXPECT_FALSE(test::runToEnd(m_controller.takeSnapshot()));
    EXPECT_FALSE(m_controller.snapshotInProgress());
}

TEST_F(LiveCameraCaptureControllerTest, ARecordingPicturesRefusesStaysPendingAndEveryWaiterSeesTheEnd)
{
    makePicturesAFile();
    const auto sink = recordUntilStarted(m_controller);
    // Both a stop of the playback and its tear-down wait for the same run.
    int ended = 0;
    auto wait = [&]() -> QCoro::Task<bool> {
        co_await m_controller.stopAndWait();
        ++ended;
        co_return true;
    };
    auto first = wait();
    auto second = wait();
    ASSERT_TRUE(test::waitUntil([&] { return ended == 2; }, 20000));
    EXPECT_EQ(m_controller.recordingState().kind, CameraCaptureController::RecordingKind::idle);
    // The movie's warning (this clip has no sound) follows the retry hint.
    EXPECT_EQ(m_controller.message(), QStringLiteral("Recording kept in Captures. Open Settings to retry. "
                                                     "This camera does not supply an audio track."));
    ASSERT_EQ(m_files.pending().size(), 1u);
    EXPECT_EQ(m_files.pending().front().kind, CaptureAsset::Kind::video);
}

TEST_F(LiveCameraCaptureControllerTest, AStopWhileAccessIsAskedEndsWithoutAFileOrMessage)
{
    PhotoCaptureLibrary slow(
        m_files, true,
        []() -> QCoro::Task<PhotoCaptureLibrary::Outcome> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(200));
            co_return PhotoCaptureLibrary::Outcome{};
        },
        &PhotoCaptureLibrary::importPictureAsset);
    LiveCameraCaptureController controller(QStringLiteral("Gate"), {[] { return true; }, &m_files, &slow, {}});
    const auto sink = controller.beginStream();
    sink->receive(s_clip->format);
    controller.startRecording();
    controller.stopRecording(std::nullopt);
    EXPECT_EQ(controller.recordingState().kind, CameraCaptureController::RecordingKind::saving);
    ASSERT_TRUE(waitUntilIdle(controller));
    EXPECT_FALSE(controller.message());
    EXPECT_TRUE(captures().isEmpty());
    EXPECT_TRUE(album().isEmpty());
}

TEST_F(LiveCameraCaptureControllerTest, MessagesShowForTheirTimeAndAStreamEndFailsASnapshot)
{
    const auto sink = m_controller.beginStream();
    sink->receive(s_clip->format);
    auto snapshot = m_controller.takeSnapshot();
    m_controller.endStream(QStringLiteral("The camera stream stopped."));
    EXPECT_FALSE(test::runToEnd(std::move(snapshot)));
    EXPECT_EQ(m_controller.message(), QStringLiteral("The camera stream stopped."));
    EXPECT_TRUE(captures().isEmpty());
    ASSERT_NE(messageExpiry(), nullptr);
    EXPECT_TRUE(messageExpiry()->isActive());
    EXPECT_EQ(messageExpiry()->interval(), 12000);

    const auto next = m_controller.beginStream();
    next->receive(s_clip->format);
    auto saved = m_controller.takeSnapshot();
    EXPECT_FALSE(m_controller.message()); // a new snapshot clears the message at once
    test::waitUntil([] { return false; }, 50);
    next->receive(frame(0));
    EXPECT_TRUE(test::runToEnd(std::move(saved)));
    // A message that offers the saved file stays as long as an error, so there is time to reach it.
    EXPECT_TRUE(m_controller.savedFile());
    EXPECT_EQ(messageExpiry()->interval(), 12000);
    messageExpiry()->start(1);
    ASSERT_TRUE(test::waitUntil([&] { return !m_controller.message(); }));
}

} // namespace
} // namespace orlentis
