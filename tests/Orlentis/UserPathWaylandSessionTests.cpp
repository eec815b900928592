// The application on a Wayland desktop, under a headless compositor the suite starts
// (tests/Support/weston_session.sh): the shipped start-up goes through XWayland where an X server is
// there and the person chose no platform, and on Wayland alone a dialog and Picture in Picture are
// children of their windows, and Ctrl+Q quits.
#include "UserPathSupport.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "CameraPlayback/LiveVideoDisplayView.h"
#include "OrlentisDesign/BlockedWindowActivation.h"
#include "Support/TestCamera.h"

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMainWindow>
#include <QProcess>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

// Why the test cannot run here, or empty on the compositor's Wayland platform.
QString withoutCompositor()
{
    if (const QString reason = qEnvironmentVariable("ORLENTIS_TEST_NO_COMPOSITOR"); !reason.isEmpty())
        return QStringLiteral("no Wayland compositor could start: ") + reason;
    if (QGuiApplication::platformName() != u"wayland" || qEnvironmentVariableIsEmpty("ORLENTIS_TEST_COMPOSITOR_LOG"))
        return QStringLiteral("runs inside tests/Support/weston_session.sh (ctest's WaylandSession)");
    return {};
}

// The protocol requests the compositor has logged so far that contain `request`.
int compositorRequests(const QString& request)
{
    QFile log(qEnvironmentVariable("ORLENTIS_TEST_COMPOSITOR_LOG"));
    if (!log.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray wanted = request.toUtf8();
    int count = 0;
    while (!log.atEnd()) {
        if (log.readLine().contains(wanted))
            ++count;
    }
    return count;
}

// The Qt platform plugin a running process has loaded, from the libraries it maps.
QString loadedPlatform(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return QStringLiteral("(not running)");
    const QByteArray text = maps.readAll();
    if (text.contains("/platforms/libqxcb.so"))
        return QStringLiteral("xcb");
    if (text.contains("/platforms/libqwayland-"))
        return QStringLiteral("wayland");
    if (text.contains("/platforms/libqoffscreen.so"))
        return QStringLiteral("offscreen");
    return QStringLiteral("(none yet)");
}

} // namespace

// The app as it starts from a launcher: where an X server runs beside the Wayland session and
// nothing chose a platform, its windows go through XWayland; a choice of the person's stands.
TEST(WaylandSession, TheShippedStartUpRunsThroughXWaylandWhereNoPlatformIsChosen)
{
    if (const QString reason = withoutCompositor(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    const struct {
        const char* name;
        bool display;
        const char* platform; // QT_QPA_PLATFORM, empty for none
        const char* expected;
    } cases[] = {
        {"X server beside the session", true, "", "xcb"},
        {"Wayland chosen", true, "wayland", "wayland"},
        {"Wayland alone", false, "", "wayland"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (*c.platform)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.platform));
        if (!c.display)
            environment.remove(QStringLiteral("DISPLAY"));
        // A runtime folder of each launch's own: the single instance listens there.
        const QString runtime = temporaryHome() + QStringLiteral("/runtime-") + QString::fromLatin1(c.expected)
                                + QString::number(c.display);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("ORLENTIS_TEST_STOP_MS"), QStringLiteral("0"));
        environment.insert(QStringLiteral("ORLENTIS_TEST_MARKER"), runtime + QStringLiteral("/stopped"));
        QProcess app;
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(ORLENTIS_APP_PROCESS));
        ASSERT_TRUE(app.waitForStarted(10000));
        // Shown once its library window is: the platform is loaded by then.
        QElapsedTimer waited;
        waited.start();
        QByteArray output;
        while (!output.contains("shown orlentis-library") && app.state() == QProcess::Running && waited.elapsed() < 60000) {
            app.waitForReadyRead(200);
            output += app.readAllStandardOutput();
        }
        ASSERT_TRUE(output.contains("shown orlentis-library")) << output.toStdString();
        EXPECT_EQ(loadedPlatform(app.processId()).toStdString(), c.expected);
        app.terminate();
        ASSERT_TRUE(app.waitForFinished(30000));
        EXPECT_EQ(app.exitCode(), 0);
    }
}

// On Wayland alone: the library's Add Group sheet is its window's child at the compositor, and a
// press on the library while it is open hands the keyboard back to it; a camera's Picture in
// Picture opens, takes a drag, and Ctrl+Q quits with it open.
TEST(WaylandSession, OnWaylandAloneASheetAndPictureInPictureWorkAndCtrlQQuits)
{
    if (const QString reason = withoutCompositor(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    if (!userPathProcess())
        return;
    TestCamera stream;
    ASSERT_NE(stream.port(), 0);
    CameraRecord camera;
    camera.id = QUuid::createUuid();
    camera.name = QStringLiteral("Porch");
    camera.endpoint = stream.url();
    QMainWindow* playback = nullptr;
    UserPathApp::Options options;
    options.launch = [&](OrlentisApp& app, OrlentisScenes& scenes) {
        ASSERT_TRUE(finished(app.cameraCatalog().upsert(camera)));
        scenes.launchWithPlayback(OrlentisScenes::PlaybackKind::camera, camera.id);
        playback = scenes.playbackWindow(OrlentisScenes::PlaybackKind::camera, camera.id);
    };
    UserPathApp shell(options);
    ASSERT_TRUE(playback);
    ASSERT_TRUE(waitUntil([&] { return shell.scenes().libraryWindow() != nullptr; }, 20000));
    QWidget& library = shell.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&library, 20000));

    // Add Group: a sheet whose parent the compositor knows.
    const int parentsBefore = compositorRequests(QStringLiteral(".set_parent(xdg_toplevel@"));
    ASSERT_TRUE(shell.add(UserPathApp::AddItem::group));
    auto* sheet = shell.waitFor<QDialog>(QStringLiteral("camera-group-editor"));
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, 20000));
    ASSERT_TRUE(sheet->windowHandle());
    EXPECT_EQ(sheet->windowHandle()->transientParent(), library.windowHandle());
    EXPECT_TRUE(waitUntil([&] { return compositorRequests(QStringLiteral(".set_parent(xdg_toplevel@")) > parentsBefore; }))
        << "the compositor was never told whose child the sheet is";
    EXPECT_EQ(BlockedWindowActivation::blockingDialog(library.windowHandle()), sheet)
        << "a press on the library would leave the sheet behind it";
    sheet->reject();
    ASSERT_TRUE(waitUntil([&] { return !UserPathApp::find(QStringLiteral("camera-group-editor")); }));

    // Picture in Picture from the camera's window, once it plays.
    ASSERT_TRUE(UserPathApp::click(QStringLiteral("pictureInPictureButton"), playback, 60000))
        << "the camera's picture never came";
    QWidget* picture = UserPathApp::waitFor(QStringLiteral("pictureInPicture"), 20000);
    ASSERT_TRUE(picture);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picture, 20000));
    QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(100, 100));
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(picture, QPoint(100 + step * 20, 100 + step * 10));
    QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(200, 150));
    UserPathApp::settle(200);
    EXPECT_TRUE(picture->isVisible()) << "a drag closed it";

    pressCtrlQ(playback);
    EXPECT_TRUE(waitUntil([&] { return shell.terminationAllowed(); }, 20000)) << "Ctrl+Q quits";
}
