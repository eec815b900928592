// As a person would: cameras that cannot play, each opened from the library, say what is wrong in
// their window: an ONVIF camera that asks for its password unprotected, one that is still starting
// up, an RTSP address whose path the camera does not serve, and a host name that does not exist.

#include "UserPathPeers.h"
#include "UserPathSupport.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "OrlentisPlayback/CameraPlaybackControlPanel.h"

#include "Support/FakeOnvifDevice.h"
#include "Support/FileSizeLimit.h"
#include "Support/TestCamera.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

constexpr int kWordsDeadline = 40000;

CameraRecord onvifCameraWithLogin(const QString& name, const QUrl& device)
{
    CameraRecord camera = rtspCamera(name);
    camera.kind = CameraConnectionKind::onvif;
    camera.endpoint = device.toString();
    camera.profileToken = QStringLiteral("profile_1");
    camera.username = QStringLiteral("admin");
    camera.password = QStringLiteral("secret");
    return camera;
}

// Clicks the camera's library card until its playback window opens.
CameraPlaybackWindow* playFromCard(UserPathApp& shell, const CameraRecord& camera)
{
    QMainWindow* window = nullptr;
    waitUntil([&] {
        LibraryLaunchCard* launch = cameraCard(camera.name);
        if (!launch)
            return false;
        QTest::mouseClick(launch, Qt::LeftButton, {}, QPoint(launch->width() / 2, launch->height() / 3));
        return waitUntil([&] {
            window = shell.scenes().playbackWindow(OrlentisScenes::PlaybackKind::camera, camera.id);
            return window != nullptr;
        }, 2000);
    }, 20000);
    if (window)
        window->resize(640, 400);
    return qobject_cast<CameraPlaybackWindow*>(window);
}

// What the window shows beneath its spinner while it tries again, as a person reads it.
QString connectingMessage(CameraPlaybackWindow* window)
{
    QWidget* indicator = UserPathApp::find(QStringLiteral("connectingIndicator"), window);
    if (!indicator)
        return {};
    for (auto* label : indicator->findChildren<QLabel*>()) {
        if (label->isVisible())
            return label->text();
    }
    return {};
}

QString shownError(CameraPlaybackWindow* window)
{
    auto* label = qobject_cast<QLabel*>(UserPathApp::find(QStringLiteral("playbackErrorMessage"), window));
    return label ? label->text() : QString();
}

// The playback window as a person sees it, under ORLENTIS_SCREENSHOT_DIR when that is set.
void saveWindowShot(QWidget* window, const QString& name)
{
    const QString folder = qEnvironmentVariable("ORLENTIS_SCREENSHOT_DIR");
    if (folder.isEmpty() || !window)
        return;
    UserPathApp::settle(300);
    window->window()->grab().save(folder + u'/' + name + QStringLiteral(".png"));
}

} // namespace

TEST(UserPath, CamerasThatCannotPlaySayWhatIsWrongInTheirWindows)
{
    if (!userPathProcess())
        return;
    TestCamera stream({QStringLiteral("--audio"), QStringLiteral("none")});
    ASSERT_NE(stream.port(), 0);
    FakeOnvifDevice device({QStringLiteral("--stream-uri"), stream.url()});
    ASSERT_TRUE(device.isReady());

    UserPathApp shell;
    const QString devicePort = QString::number(device.url().port());
    const CameraRecord basic = onvifCameraWithLogin(QStringLiteral("Basic Door"), device.url(QStringLiteral("/basic/onvif/device_service")));
    const CameraRecord busy = onvifCameraWithLogin(QStringLiteral("Busy Door"), device.url(QStringLiteral("/busy503/onvif/device_service")));
    const CameraRecord wrongPath =
        rtspCamera(QStringLiteral("Wrong Path"), QStringLiteral("rtsp://127.0.0.1:%1/no-such-stream").arg(stream.port()));
    const CameraRecord unknownHost = rtspCamera(QStringLiteral("Unknown Host"), QStringLiteral("rtsp://no-such-camera.invalid/stream"));
    for (const CameraRecord& camera : {basic, busy, wrongPath, unknownHost}) {
        auto written = shell.app().cameraCatalog().upsert(camera);
        ASSERT_TRUE(waitUntil([&] { return written.isFinished(); }, 10000));
        ASSERT_TRUE(written.result()) << written.result().error().message().toStdString();
    }

    // Basic login over plain HTTP: never answered, so no password went out; the window says why
    // and how to avoid it, and waits for the person.
    CameraPlaybackWindow* basicWindow = playFromCard(shell, basic);
    ASSERT_TRUE(basicWindow);
    const QString unprotected =
        QStringLiteral("The camera at 127.0.0.1:%1 asks for its password unprotected (Basic login over "
                       "plain HTTP), which Orlentis never sends. Use the camera's HTTPS address, or turn on Digest login in "
                       "the camera's settings.")
            .arg(devicePort);
    EXPECT_TRUE(waitUntil([&] { return shownError(basicWindow) == unprotected; }, kWordsDeadline))
        << shownError(basicWindow).toStdString() << " / " << connectingMessage(basicWindow).toStdString();
    EXPECT_FALSE(basicWindow->playbackView()->session().currentIssue().has_value());
    for (const QString& call : device.calls())
        EXPECT_FALSE(call.contains(QStringLiteral("auth=Basic"))) << call.toStdString();
    saveWindowShot(basicWindow, QStringLiteral("onvif-basic-over-http"));

    // A 503 while the device starts: said to be busy, and asked again.
    CameraPlaybackWindow* busyWindow = playFromCard(shell, busy);
    ASSERT_TRUE(busyWindow);
    const QString starting =
        QStringLiteral("The camera at 127.0.0.1:%1 is busy or still starting up: it answered 503 Service Unavailable.")
            .arg(devicePort);
    EXPECT_TRUE(waitUntil([&] { return connectingMessage(busyWindow) == starting; }, kWordsDeadline))
        << connectingMessage(busyWindow).toStdString() << " / " << shownError(busyWindow).toStdString();
    const auto busyCalls = [&] { return device.calls().filter(QStringLiteral(" /busy503/")).size(); };
    const auto firstCalls = busyCalls();
    EXPECT_TRUE(waitUntil([&] { return busyCalls() > firstCalls; }, kWordsDeadline)) << "the busy camera was not asked again";
    EXPECT_FALSE(busyWindow->playbackView()->session().errorMessage().has_value());
    saveWindowShot(busyWindow, QStringLiteral("onvif-busy"));

    // A path the camera does not serve: said in words, and tried again at the slow end of the backoff.
    CameraPlaybackWindow* pathWindow = playFromCard(shell, wrongPath);
    ASSERT_TRUE(pathWindow);
    const QString noStream = QStringLiteral("The camera at 127.0.0.1:%1 has no stream at this address. Check the stream path in "
                                            "the camera's settings. Orlentis keeps trying.")
                                 .arg(stream.port());
    EXPECT_TRUE(waitUntil([&] { return connectingMessage(pathWindow) == noStream; }, kWordsDeadline))
        << connectingMessage(pathWindow).toStdString() << " / " << shownError(pathWindow).toStdString();
    const auto& pathIssue = pathWindow->playbackView()->session().currentIssue();
    ASSERT_TRUE(pathIssue.has_value());
    EXPECT_GE(pathIssue->recoveryAttempt, 5) << "a missing path is retried at the usual quick pace";
    EXPECT_EQ(pathIssue->detail, QStringLiteral("Network request failed (404): Not Found"));
    saveWindowShot(pathWindow, QStringLiteral("rtsp-missing-path"));

    // A host name no resolver knows: said not to be found, never that a camera is not answering.
    CameraPlaybackWindow* hostWindow = playFromCard(shell, unknownHost);
    ASSERT_TRUE(hostWindow);
    const QString notFound = QStringLiteral("The name no-such-camera.invalid could not be found. Check the camera's address, or "
                                            "use its IP address. Orlentis keeps trying.");
    EXPECT_TRUE(waitUntil([&] { return connectingMessage(hostWindow) == notFound; }, kWordsDeadline))
        << connectingMessage(hostWindow).toStdString() << " / " << shownError(hostWindow).toStdString();
    saveWindowShot(hostWindow, QStringLiteral("rtsp-unknown-host"));
}

// A camera that sends only by multicast says so and waits for Retry; a stream whose source goes
// away for a few seconds after it played says it is not offered right now, and plays again soon
// after the source is back.
TEST(UserPath, AMulticastOnlyCameraWaitsForRetryAndAStreamThatWentAwayComesBackSoon)
{
    if (!userPathProcess())
        return;
    TestCamera multicast({QStringLiteral("--audio"), QStringLiteral("none"), QStringLiteral("--protocols"),
                          QStringLiteral("multicast")});
    ASSERT_NE(multicast.port(), 0);
    TestCamera restarting({QStringLiteral("--audio"), QStringLiteral("none"), QStringLiteral("--commands")});
    ASSERT_NE(restarting.port(), 0);
    UserPathApp shell;
    const CameraRecord multicastOnly = rtspCamera(QStringLiteral("Multicast Gate"), multicast.url());
    const CameraRecord away = rtspCamera(QStringLiteral("Relayed Yard"), restarting.url());
    for (const CameraRecord& camera : {multicastOnly, away}) {
        auto written = shell.app().cameraCatalog().upsert(camera);
        ASSERT_TRUE(waitUntil([&] { return written.isFinished(); }, 10000));
        ASSERT_TRUE(written.result()) << written.result().error().message().toStdString();
    }

    CameraPlaybackWindow* multicastWindow = playFromCard(shell, multicastOnly);
    ASSERT_TRUE(multicastWindow);
    const QString words = QStringLiteral("The camera at 127.0.0.1:%1 offers this stream only by multicast, which Orlentis "
                                         "does not play. Turn on unicast streaming (RTSP over UDP or TCP) in the camera's "
                                         "settings, then try again.")
                              .arg(multicast.port());
    ASSERT_TRUE(waitUntil([&] { return shownError(multicastWindow) == words; }, kWordsDeadline))
        << shownError(multicastWindow).toStdString() << " / " << connectingMessage(multicastWindow).toStdString();
    saveWindowShot(multicastWindow, QStringLiteral("rtsp-multicast-only"));
    // Not asked again by itself: the first retry would have come after a second.
    const int describes = multicast.count("DESCRIBE");
    UserPathApp::settle(3000);
    EXPECT_EQ(multicast.count("DESCRIBE"), describes);
    EXPECT_FALSE(multicastWindow->playbackView()->session().currentIssue().has_value());
    // Retry asks once more, with the same answer.
    auto* retry = qobject_cast<QAbstractButton*>(UserPathApp::find(QStringLiteral("retryButton"), multicastWindow));
    ASSERT_TRUE(retry && retry->isVisible());
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return multicast.count("DESCRIBE") > describes; }, kWordsDeadline));
    EXPECT_TRUE(waitUntil([&] { return shownError(multicastWindow) == words; }, kWordsDeadline));
    multicastWindow->close();

    CameraPlaybackWindow* awayWindow = playFromCard(shell, away);
    ASSERT_TRUE(awayWindow);
    const auto& session = awayWindow->playbackView()->session();
    ASSERT_TRUE(waitUntil([&] { return session.hasReceivedVideoFrame(); }, kWordsDeadline));
    ASSERT_TRUE(restarting.command("away"));
    const QString notOffered = QStringLiteral("The camera at 127.0.0.1:%1 is not offering this stream right now. It played "
                                              "earlier, so its source may be restarting. Orlentis keeps trying.")
                                   .arg(restarting.port());
    ASSERT_TRUE(waitUntil([&] { return connectingMessage(awayWindow) == notOffered; }, kWordsDeadline))
        << connectingMessage(awayWindow).toStdString() << " / " << shownError(awayWindow).toStdString();
    saveWindowShot(awayWindow, QStringLiteral("rtsp-stream-away"));
    // Asked again every 4 to 6 s while away, each DESCRIBE answered 404: five more within its first
    // minute of failing (the usual backoff, 8 s then 16 s and 32 s between tries, takes over a minute;
    // a missing path's 16 s and more longer still).
    const int refused = restarting.count("DESCRIBE");
    EXPECT_TRUE(waitUntil([&] { return restarting.count("DESCRIBE") >= refused + 5; }, 50000))
        << restarting.count("DESCRIBE") - refused << " DESCRIBE requests while the stream was away";
    ASSERT_TRUE(restarting.command("back"));
    // Pictures within a retry and a start of the back stream.
    EXPECT_TRUE(waitUntil([&] { return session.hasReceivedVideoFrame() && !session.currentIssue(); }, 15000))
        << connectingMessage(awayWindow).toStdString();
}

// A turn of the camera window made while the settings file cannot grow goes back to the stored
// orientation and the panel says why; the turn saved next clears the reason.
TEST(UserPath, ACameraWindowTurnThatCouldNotBeSavedGoesBackAndSaysWhy)
{
    if (!userPathProcess())
        return;
    TestCamera stream;
    ASSERT_NE(stream.port(), 0);
    UserPathApp shell;
    const CameraRecord camera = rtspCamera(QStringLiteral("Side Gate"), stream.url());
    auto written = shell.app().cameraCatalog().upsert(camera);
    ASSERT_TRUE(waitUntil([&] { return written.isFinished(); }, 10000));
    ASSERT_TRUE(written.result());
    CameraPlaybackWindow* window = playFromCard(shell, camera);
    ASSERT_TRUE(window);
    window->resize(900, 700);
    CameraPlaybackView& view = *window->playbackView();
    view.toggleCameraControls();
    QWidget* panel = view.controlPanel();
    ASSERT_TRUE(panel);
    QAbstractButton* rotate = nullptr;
    for (auto* candidate : panel->findChildren<QAbstractButton*>())
        if (candidate->accessibleName() == QStringLiteral("Rotate 90°"))
            rotate = candidate;
    auto* note = panel->findChild<QLabel*>(QStringLiteral("settingNote"));
    ASSERT_TRUE(rotate);
    ASSERT_TRUE(note);
    ASSERT_TRUE(waitUntil([&] { return rotate->isVisible(); }, 10000));
    const auto stored = [&] {
        const auto& cameras = shell.app().cameraCatalog().cameras();
        const auto found = std::ranges::find_if(cameras, [&](const CameraRecord& record) { return record.id == camera.id; });
        return found == cameras.end() ? -1 : found->orientation.quarterTurns;
    };
    {
        const FileSizeLimit full;
        ASSERT_TRUE(shell.click(rotate));
        EXPECT_TRUE(waitUntil([&] { return note->isVisible(); }, 10000));
    }
    EXPECT_EQ(note->text().toStdString(),
              "The orientation could not be saved: the settings file cannot grow past the file size limit set for Orlentis (ulimit -f).");
    EXPECT_EQ(view.session().orientation().quarterTurns, 0);
    EXPECT_EQ(stored(), 0);
    saveWindowShot(window, QStringLiteral("orientation-not-saved"));
    ASSERT_TRUE(shell.click(rotate));
    EXPECT_TRUE(waitUntil([&] { return !note->isVisible(); }, 10000));
    EXPECT_EQ(view.session().orientation().quarterTurns, 1);
    EXPECT_EQ(stored(), 1);
}
