// As a person would: cameras of ONVIF devices played from the library, where what each plays is
// decided by its own login.

#include "UserPathPeers.h"
#include "UserPathSupport.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CatalogTestSupport.h"

#include "Support/FakeOnvifDevice.h"
#include "Support/TestCamera.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

CameraRecord onvifCamera(const QString& name, const QUrl& device, const QString& password)
{
    CameraRecord camera = rtspCamera(name);
    camera.kind = CameraConnectionKind::onvif;
    camera.endpoint = device.toString();
    camera.profileToken = QStringLiteral("profile_1");
    camera.username = QStringLiteral("admin");
    camera.password = password;
    return camera;
}

// Clicks the camera's library card; its playback window once it opened.
CameraPlaybackWindow* play(UserPathApp& shell, const CameraRecord& camera)
{
    LibraryLaunchCard* launch = cameraCard(camera.name);
    if (!launch)
        return nullptr;
    QTest::mouseClick(launch, Qt::LeftButton, {}, QPoint(launch->width() / 2, launch->height() / 3));
    QMainWindow* window = nullptr;
    waitUntil([&] {
        window = shell.scenes().playbackWindow(OrlentisScenes::PlaybackKind::camera, camera.id);
        return window != nullptr;
    });
    if (window)
        window->resize(640, 400);
    return qobject_cast<CameraPlaybackWindow*>(window);
}

} // namespace

// Two cameras of one device, the second saved with a wrong password: after the first plays, the
// second shows the refused login, never the stream address the first one's login resolved. A
// camera whose clock a restart reset (set right just after the app read it) plays all the same.
TEST(UserPath, EachOnvifCameraPlaysOnlyWhatItsOwnLoginResolved)
{
    if (!userPathProcess())
        return;
    TestCamera stream({QStringLiteral("--audio"), QStringLiteral("none")});
    ASSERT_NE(stream.port(), 0);
    FakeOnvifDevice device({QStringLiteral("--stream-uri"), stream.url()});
    ASSERT_TRUE(device.isReady());
    FakeOnvifDevice restarted({QStringLiteral("--stream-uri"), stream.url(), QStringLiteral("--boot-clock"),
                               QStringLiteral("-800000000")});
    ASSERT_TRUE(restarted.isReady());

    UserPathApp shell;
    const CameraRecord hall = onvifCamera(QStringLiteral("Hall"), device.url(), QStringLiteral("secret"));
    const CameraRecord stairs = onvifCamera(QStringLiteral("Stairs"), device.url(), QStringLiteral("wrong"));
    const CameraRecord garage = onvifCamera(QStringLiteral("Garage"), restarted.url(), QStringLiteral("secret"));
    for (const CameraRecord& camera : {hall, stairs, garage}) {
        auto written = shell.app().cameraCatalog().upsert(camera);
        ASSERT_TRUE(waitUntil([&] { return written.isFinished(); }, 10000));
        ASSERT_TRUE(written.result()) << written.result().error().message().toStdString();
    }

    CameraPlaybackWindow* first = play(shell, hall);
    ASSERT_TRUE(first) << "Hall opened no window";
    ASSERT_TRUE(waitUntil([&] { return showsPicture(first); }, 40000)) << "Hall shows no picture";
    ASSERT_EQ(device.streamRequests().size(), 1);

    CameraPlaybackWindow* second = play(shell, stairs);
    ASSERT_TRUE(second) << "Stairs opened no window";
    const QString refused = QStringLiteral("refused the user name or password");
    const auto error = [&] { return second->playbackView()->session().errorMessage().value_or(QString()); };
    ASSERT_TRUE(waitUntil([&] { return error().contains(refused); }, 40000)) << error().toStdString();
    auto* shown = UserPathApp::waitFor<QLabel>(QStringLiteral("playbackErrorMessage"), 10000, second);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->text().contains(refused)) << shown->text().toStdString();
    EXPECT_FALSE(second->playbackView()->session().hasReceivedVideoFrame());
    EXPECT_EQ(device.streamRequests().size(), 1) << "no stream address is asked for with a refused login";
    shell.screenshot(QStringLiteral("onvif-refused-login"));

    CameraPlaybackWindow* third = play(shell, garage);
    ASSERT_TRUE(third) << "Garage opened no window";
    EXPECT_TRUE(waitUntil([&] { return showsPicture(third); }, 40000))
        << "Garage shows no picture: " << third->playbackView()->session().errorMessage().value_or(QString()).toStdString();
}
