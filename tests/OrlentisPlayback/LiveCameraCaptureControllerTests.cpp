#include "OrlentisPlayback/LiveCameraCaptureController.h"
#include "ClipDemuxer.h"
#include "Support/TestEnvironment.h"
#include "VideoFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orlentis {
namespace {

// Keeps a task's result. A free function: a coroutine lambda's captures end with its closure.
template <typename T>
QCoro::Task<> store(QCoro::Task<T> task, std::optional<T>& result)
{
    result.emplace(co_await std::move(task));
}

template <typename T>
T run(QCoro::Task<T> task, int timeoutMs = 30000)
{
    std::optional<T> result;
    auto waiter = store(std::move(task), result);
    EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }, timeoutMs));
    return std::move(*result);
}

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

    static inline QTemporaryDir* s_folder = nullptr;
    static inline test::DemuxedClip* s_clip = nullptr;
    CaptureFiles m_files{test::temporaryHome() + QStringLiteral("/captures"),
                         [](const QString&) -> std::expected<std::optional<std::int64_t>, CaptureFailure> { return std::nullopt; }};
    PhotoCaptureLibrary m_library{m_files, true, &PhotoCaptureLibrary::requestPictureAccess, &PhotoCaptureLibrary::importPictureAsset};
    LiveCameraCaptureController m_controller{QStringLiteral("Porch"), {[] { return true; }, &m_files, &m_library, {}}};
};

TEST_F(LiveCameraCaptureControllerTest, ASnapshotReachesPicturesAtFullSize)
{
    EXPECT_FALSE(run(m_controller.takeSnapshot())); // no stream: nothing attempted
    const auto sink = m_controller.beginStream();
    sink->receive(s_clip->format);
    auto snapshot = m_controller.takeSnapshot();
    EXPECT_TRUE(m_controller.snapshotInProgress());
    EXPECT_FALSE(run(m_controller.takeSnapshot())); // one at a time
    test::waitUntil([] { return false; }, 100);
    sink->receive(frame(0));
    EXPECT_TRUE(run(std::move(snapshot)));
    EXPECT_FALSE(m_controller.snapshotInProgress());
    EXPECT_EQ(m_controller.message(), QStringLiteral("Snapshot saved to Pictures."));
    const QStringList files = album();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files.front().startsWith(QStringLiteral("Porch-")));
    EXPECT_EQ(QImage(PhotoCaptureLibrary::picturesFolder() + u'/' + files.front()).size(), QSize(320, 240));
    EXPECT_TRUE(QDir(m_files.directory()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(LiveCameraCaptureControllerTest, ASnapshotPicturesRefusesStaysPending)
{
    {
        QFile pictures(test::temporaryHome() + QStringLiteral("/Pictures"));
        ASSERT_TRUE(pictures.open(QIODevice::WriteOnly));
    }
    const auto sink = m_controller.beginStream();
    sink->receive(s_clip->format);
    auto snapshot = m_controller.takeSnapshot();
    test::waitUntil([] { return false; }, 100);
    sink->receive(frame(0));
    EXPECT_FALSE(run(std::move(snapshot)));
    EXPECT_EQ(m_controller.message(), QStringLiteral("Snapshot kept in Captures. Open Settings to retry."));
    EXPECT_EQ(m_files.pending().size(), 1u);
}

TEST_F(LiveCameraCaptureControllerTest, RecordsIntoPicturesAndStopsForTheBackground)
{
    auto idleWait = [&]() -> QCoro::Task<bool> {
        co_await m_controller.stopAndWait(); // nothing to wait for
        co_return true;
    };
    run(idleWait());
    const auto sink = m_controller.beginStream();
    sink->receive(s_clip->format);
    m_controller.startRecording();
    EXPECT_EQ(m_controller.recordingState().kind, CameraCaptureController::RecordingKind::starting);
    int next = 0;
    ASSERT_TRUE(test::waitUntil([&] {
        sink->receive(frame(next++));
        return m_controller.recordingState().kind == CameraCaptureController::RecordingKind::recording;
    }, 20000));
    for (int i = 0; i < 5; ++i)
        sink->receive(frame(next++));
    m_controller.stopForBackground();
    EXPECT_EQ(m_controller.recordingState().kind, CameraCaptureController::RecordingKind::saving);
    ASSERT_TRUE(test::waitUntil([&] { return m_controller.recordingState().kind == CameraCaptureController::RecordingKind::idle; }, 20000));
    EXPECT_EQ(m_controller.message(), QStringLiteral("Recording saved to Pictures. Recording stopped when Orlentis entered the background."));
    const QStringList files = album();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files.front().endsWith(QStringLiteral(".mp4")));

    m_controller.resumeFromBackground(); // nothing restarts
    EXPECT_EQ(m_controller.recordingState().kind, CameraCaptureController::RecordingKind::idle);
    m_controller.startRecording();
    EXPECT_EQ(m_controller.recordingState().kind, CameraCaptureController::RecordingKind::starting);
    m_controller.stopRecording(std::nullopt);
    auto stopWait = [&]() -> QCoro::Task<bool> {
        co_await m_controller.stopAndWait();
        co_return true;
    };
    run(stopWait());
    EXPECT_EQ(m_controller.recordingState().kind, CameraCaptureController::RecordingKind::idle);
}

} // namespace
} // namespace orlentis
