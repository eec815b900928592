#include "OrlentisPlaybackWindows/CameraGroupPlaybackWindow.h"
#include "OrlentisPlaybackWindows/CameraPlaybackWindow.h"

#include "CameraCapture/CaptureFiles.h"
#include "CameraCapture/PhotoCaptureLibrary.h"
#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "OrlentisPlayback/CameraGroupPlaybackView.h"
#include "OrlentisPlayback/CameraGroupPlaybackViewModel.h"
#include "OrlentisPlayback/CameraPlaybackSessionModel.h"
#include "OrlentisPlayback/TestCamera.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orlentis;

namespace {

// The capture controls of the playback windows, pressed as a person would, against the local
// test camera: what they make lands in the Pictures folder.
class CaptureToPicturesTest : public test::CatalogFixture {
protected:
    CameraRecord addCamera(const QString& endpoint, const QString& name)
    {
        const CameraRecord camera = test::rtspCamera(name, endpoint);
        test::finished(catalog.upsert(camera));
        return camera;
    }
    // The camera's window, playing, with its capture controls shown.
    CameraPlaybackWindow* openWithControls(const CameraRecord& camera)
    {
        auto* window = new CameraPlaybackWindow(camera.id, catalog, nullptr);
        window->resize(800, 520);
        window->show();
        if (window->playbackView()
            && test::waitUntil([&] { return window->playbackView()->session().hasReceivedVideoFrame(); }, 30000))
            window->playbackView()->toggleCameraControls();
        return window;
    }
    static QStringList album(const QString& suffix)
    {
        return QDir(PhotoCaptureLibrary::picturesFolder()).entryList({QStringLiteral("*.") + suffix}, QDir::Files, QDir::Name);
    }
    static QStringList captureFolders()
    {
        return QDir(CaptureFiles::shared().directory()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    static void makePicturesAFile()
    {
        QFile pictures(test::temporaryHome() + QStringLiteral("/Pictures"));
        ASSERT_TRUE(pictures.open(QIODevice::WriteOnly));
    }
    // Kept for people to look at when ORLENTIS_SCREENSHOT_DIR names a folder.
    static void screenshot(QWidget& window, const QString& name)
    {
        const QString folder = qEnvironmentVariable("ORLENTIS_SCREENSHOT_DIR");
        if (folder.isEmpty())
            return;
        QTest::qWait(300); // the panel settles around a new message first
        window.grab().save(folder + u'/' + name + QStringLiteral(".png"));
    }
    static QPushButton* button(QWidget& window, const QString& name)
    {
        return window.findChild<QPushButton*>(name);
    }
    static QString shownMessage(QWidget& window)
    {
        auto* label = window.findChild<QLabel*>(QStringLiteral("captureMessage"));
        return label && label->isVisible() ? label->text() : QString();
    }

    CameraCatalog catalog{spaceStore(), &CameraSnapshotStore::shared(), clock};
    CameraGroupCatalog groups{spaceStore(), &CameraSnapshotStore::groups(), clock};
};

// Records what the desktop is asked to open instead of opening it.
class OpenedFiles : public QObject {
    Q_OBJECT
public:
    OpenedFiles() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedFiles() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

// ffprobe's duration of a movie, or a negative number when it cannot read it.
double movieDuration(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                              QStringLiteral("format=duration:stream=codec_type"), QStringLiteral("-of"),
                                              QStringLiteral("default=noprint_wrappers=1:nokey=1"), path});
    if (!ffprobe.waitForFinished(60000) || ffprobe.exitCode() != 0)
        return -1;
    const QList<QByteArray> lines = ffprobe.readAllStandardOutput().trimmed().split('\n');
    if (!lines.contains("video"))
        return -1;
    return lines.last().toDouble();
}

TEST_F(CaptureToPicturesTest, TheCameraWindowsSnapshotAndRecordingLandInPictures)
{
    test::TestCamera server({QStringLiteral("--audio"), QStringLiteral("aac"), QStringLiteral("--width"), QStringLiteral("640"),
                             QStringLiteral("--height"), QStringLiteral("360")});
    ASSERT_NE(server.port(), 0);
    const CameraRecord camera = addCamera(server.url(), QStringLiteral("Porch"));
    auto* window = openWithControls(camera);
    ASSERT_TRUE(window->playbackView() && window->playbackView()->session().hasReceivedVideoFrame());
    CameraPlaybackSessionModel& session = window->playbackView()->session();
    QPushButton* snapshot = button(*window, QStringLiteral("snapshotButton"));
    QPushButton* record = button(*window, QStringLiteral("recordButton"));
    ASSERT_TRUE(snapshot && record);
    ASSERT_TRUE(test::waitUntil([&] { return snapshot->isEnabled(); }, 10000));

    // The snapshot: a JPEG of the stream's full size, timed as it was taken; its capture folder goes.
    snapshot->click();
    ASSERT_TRUE(test::waitUntil([&] { return album(QStringLiteral("jpg")).size() == 1 && !session.capture().snapshotInProgress(); },
                                30000));
    const QString picture = PhotoCaptureLibrary::picturesFolder() + u'/' + album(QStringLiteral("jpg")).front();
    EXPECT_EQ(QImage(picture).size(), QSize(640, 360));
    const auto taken = QRegularExpression(QStringLiteral("^Porch-(\\d+)\\.jpg$")).match(QFileInfo(picture).fileName());
    ASSERT_TRUE(taken.hasMatch()) << picture.toStdString();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(picture).constData(), &info), 0);
    EXPECT_EQ(std::int64_t(info.st_mtim.tv_sec), taken.captured(1).toLongLong()) << "modified when it was taken";
    EXPECT_TRUE(captureFolders().isEmpty());
    // The message names the folder as it is, and opens the file or the folder it is in.
    EXPECT_EQ(PhotoCaptureLibrary::picturesFolderName(), QStringLiteral("Pictures/Orlentis"));
    EXPECT_EQ(shownMessage(*window), QStringLiteral("Snapshot saved to Pictures/Orlentis."));
    screenshot(*window, QStringLiteral("capture-snapshot-saved"));
    {
        OpenedFiles desktop;
        QPushButton* open = button(*window, QStringLiteral("captureOpen"));
        QPushButton* showInFolder = button(*window, QStringLiteral("captureShowInFolder"));
        ASSERT_TRUE(open && showInFolder);
        ASSERT_TRUE(open->isVisible() && showInFolder->isVisible());
        open->click();
        showInFolder->click();
        EXPECT_EQ(desktop.opened, (QList<QUrl>{QUrl::fromLocalFile(picture),
                                               QUrl::fromLocalFile(PhotoCaptureLibrary::picturesFolder())}));
    }

    // The recording: press, wait, press again.
    record->click();
    ASSERT_TRUE(test::waitUntil([&] { return session.capture().recordingState().kind == CameraCaptureController::RecordingKind::recording; },
                                30000));
    EXPECT_EQ(record->text(), QStringLiteral("Stop Recording"));
    screenshot(*window, QStringLiteral("capture-recording"));
    QTest::qWait(5000);
    record->click();
    ASSERT_TRUE(test::waitUntil([&] { return session.capture().recordingState().kind == CameraCaptureController::RecordingKind::idle; },
                                30000));
    ASSERT_EQ(album(QStringLiteral("mp4")).size(), 1);
    EXPECT_GT(movieDuration(PhotoCaptureLibrary::picturesFolder() + u'/' + album(QStringLiteral("mp4")).front()), 3.0);
    EXPECT_TRUE(captureFolders().isEmpty());
    EXPECT_EQ(shownMessage(*window), QStringLiteral("Recording saved to Pictures/Orlentis."));
    screenshot(*window, QStringLiteral("capture-recording-saved"));
    {
        OpenedFiles desktop;
        QPushButton* open = button(*window, QStringLiteral("captureOpen"));
        ASSERT_TRUE(open && open->isVisible());
        open->click();
        EXPECT_EQ(desktop.opened, (QList<QUrl>{QUrl::fromLocalFile(PhotoCaptureLibrary::picturesFolder() + u'/'
                                                                   + album(QStringLiteral("mp4")).front())}));
    }

    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(CaptureToPicturesTest, ARefusedCaptureStaysForRetryAndTheBackgroundSavesARecording)
{
    test::TestCamera server;
    ASSERT_NE(server.port(), 0);
    const CameraRecord camera = addCamera(server.url(), QStringLiteral("Gate"));
    auto* window = openWithControls(camera);
    ASSERT_TRUE(window->playbackView() && window->playbackView()->session().hasReceivedVideoFrame());
    CameraPlaybackSessionModel& session = window->playbackView()->session();
    QPushButton* snapshot = button(*window, QStringLiteral("snapshotButton"));
    QPushButton* record = button(*window, QStringLiteral("recordButton"));
    ASSERT_TRUE(snapshot && record);
    ASSERT_TRUE(test::waitUntil([&] { return snapshot->isEnabled(); }, 10000));

    // Pictures is a file: the snapshot stays in the captures folder, pending, and says so.
    makePicturesAFile();
    snapshot->click();
    ASSERT_TRUE(test::waitUntil([&] { return !shownMessage(*window).isEmpty(); }, 30000));
    EXPECT_EQ(shownMessage(*window), QStringLiteral("Snapshot kept in Captures. Open Settings to retry."));
    EXPECT_FALSE(button(*window, QStringLiteral("captureOpen"))->isVisible()) << "nothing to open";
    EXPECT_EQ(CaptureFiles::shared().pending().size(), 1u);
    EXPECT_TRUE(PhotoCaptureLibrary::shared().message()->startsWith(
        QStringLiteral("Could not save Gate to Pictures/Orlentis. It stays here so you can try again. ")));
    screenshot(*window, QStringLiteral("capture-snapshot-kept"));

    // The application goes to the background during a recording: it is stopped with that reason
    // and saved.
    QFile::remove(test::temporaryHome() + QStringLiteral("/Pictures"));
    record->click();
    ASSERT_TRUE(test::waitUntil([&] { return session.capture().recordingState().kind == CameraCaptureController::RecordingKind::recording; },
                                30000));
    QTest::qWait(2000);
    CameraPlaybackSessionModel::setApplicationBackgrounded(true);
    ASSERT_TRUE(test::waitUntil([&] { return session.capture().recordingState().kind == CameraCaptureController::RecordingKind::idle; },
                                30000));
    EXPECT_EQ(shownMessage(*window),
              QStringLiteral("Recording saved to Pictures/Orlentis. Recording stopped when Orlentis entered the background."));
    screenshot(*window, QStringLiteral("capture-recording-backgrounded"));
    ASSERT_EQ(album(QStringLiteral("mp4")).size(), 1);
    EXPECT_GT(movieDuration(PhotoCaptureLibrary::picturesFolder() + u'/' + album(QStringLiteral("mp4")).front()), 1.0);
    record->click();
    EXPECT_EQ(session.capture().recordingState().kind, CameraCaptureController::RecordingKind::idle) << "nothing starts in the background";
    CameraPlaybackSessionModel::setApplicationBackgrounded(false);

    // The retry takes the kept snapshot.
    auto retry = [] () -> QCoro::Task<> { co_await PhotoCaptureLibrary::shared().retryAll(); };
    auto retrying = retry();
    ASSERT_TRUE(test::waitUntil([] { return CaptureFiles::shared().pending().empty(); }, 30000));
    EXPECT_EQ(album(QStringLiteral("jpg")).size(), 1);
    EXPECT_TRUE(test::waitUntil([] { return captureFolders().isEmpty(); }));

    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(CaptureToPicturesTest, CapturingAllTilesOfAGroupSavesOneFilePerStreamingTile)
{
    // A camera each: two clients starting at once on one shared mount can trip an assertion in
    // the GStreamer RTSP server, which then closes both.
    test::TestCamera server;
    std::optional<test::TestCamera> otherServer(std::in_place);
    ASSERT_NE(server.port(), 0);
    ASSERT_NE(otherServer->port(), 0);
    const CameraRecord porch = addCamera(server.url(), QStringLiteral("Porch"));
    const CameraRecord gate = addCamera(otherServer->url(), QStringLiteral("Gate"));
    const CameraRecord dark = addCamera(QStringLiteral("rtsp://127.0.0.1:9/none"), QStringLiteral("Shed"));
    CameraGroupRecord group;
    group.id = QUuid::createUuid();
    group.name = QStringLiteral("Outside");
    group.setCameraIDs({porch.id, gate.id, dark.id});
    test::finished(groups.upsert(group));

    QPointer<CameraGroupPlaybackWindow> window = new CameraGroupPlaybackWindow(group.id, groups, catalog, nullptr);
    window->resize(960, 600);
    window->show();
    ASSERT_TRUE(window->playbackView());
    auto& model = window->playbackView()->viewModel();
    const auto streaming = [&] {
        int count = 0;
        for (const auto& item : model.items())
            count += item->status().kind == LiveStreamStatus::Kind::streaming && item->hasReceivedVideoFrame();
        return count;
    };
    ASSERT_TRUE(test::waitUntil([&] { return streaming() == 2; }, 30000));

    auto* saveAll = window->findChild<QAction*>(QStringLiteral("saveAllSnapshotsAction"));
    ASSERT_TRUE(saveAll);
    saveAll->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return model.captureMessage().has_value() && !model.capturingSnapshots(); }, 60000));
    EXPECT_EQ(*model.captureMessage(),
              QStringLiteral("Saved 2 snapshots to Pictures/Orlentis. Could not save: Shed. Open each camera's controls for details."));
    const QStringList pictures = album(QStringLiteral("jpg"));
    ASSERT_EQ(pictures.size(), 2);
    EXPECT_TRUE(pictures[0].startsWith(QStringLiteral("Gate-")));
    EXPECT_TRUE(pictures[1].startsWith(QStringLiteral("Porch-")));
    screenshot(*window, QStringLiteral("capture-group-saved"));
    {
        OpenedFiles desktop;
        QPushButton* show = window->playbackView()->showCapturesButton();
        ASSERT_TRUE(show && show->isVisible());
        show->click();
        EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(PhotoCaptureLibrary::picturesFolder())});
    }

    // Gate's camera goes away: one snapshot is saved, and said as one.
    const QString twoSaved = *model.captureMessage();
    otherServer.reset();
    ASSERT_TRUE(test::waitUntil([&] { return streaming() == 1; }, 30000));
    saveAll->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return model.captureMessage() != twoSaved && !model.capturingSnapshots(); }, 60000));
    EXPECT_EQ(*model.captureMessage(),
              QStringLiteral("Saved 1 snapshot to Pictures/Orlentis. Could not save: Gate, Shed. Open each camera's controls for details."));
    EXPECT_EQ(album(QStringLiteral("jpg")).size(), 3);

    window->close();
    test::waitUntil([&] { return window.isNull(); });
}

} // namespace

#include "CaptureToPicturesTests.moc"
