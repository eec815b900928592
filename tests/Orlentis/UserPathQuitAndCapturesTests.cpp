// Quitting with unsaved edits, quitting after cameras of every network kind played, and a capture
// saved to Pictures opened from Activity: the application as it ships, used through its windows
// (UserPathSupport.h).

#include "UserPathAutomation.h"
#include "UserPathPeers.h"
#include "UserPathSupport.h"

#include "CameraCapture/PhotoCaptureLibrary.h"
#include "CameraPlayback/LiveVideoDisplayView.h"
#include "CameraONVIF/OnvifEventNotification.h"
#include "CameraPersistence/CameraAutomationCatalog.h"
#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "CameraPersistence/RhombusOrganizationCatalog.h"
#include "CameraPersistence/UniFiProtectSystemCatalog.h"
#include "CameraProtect/UniFiProtectCertificatePins.h"
#include "Orlentis/EventMonitoringShellService.h"
#include "Orlentis/OrlentisApplicationDelegate.h"
#include "OrlentisAutomationUI/CameraActionExecutionView.h"
#include "Platform/DefaultsDatabase.h"

#include "CameraProtect/FakeProtectConsole.h"
#include "Support/FakeOnvifDevice.h"
#include "Support/TestCamera.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

// Records the files and folders the desktop is asked to open, as a file manager would get them.
class DesktopRecorder : public QObject {
    Q_OBJECT
public:
    DesktopRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~DesktopRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

// A new action from the Actions section: its kind and name typed in the editor, not yet saved.
QLineEdit* startAction(UserPathApp& shell, const QString& kind, const QString& name)
{
    EXPECT_TRUE(shell.openWorkspace(MainWorkspace::automations));
    EXPECT_TRUE(shell.click(shell.button(QStringLiteral("Actions"), shell.window().currentPage())));
    EXPECT_TRUE(shell.click(QStringLiteral("automation.newAction")));
    EXPECT_TRUE(shell.click(QStringLiteral("actionEditor.kind.") + kind));
    auto* field = qobject_cast<QLineEdit*>(shell.waitFor(QStringLiteral("actionEditor.name")));
    if (field)
        shell.type(field, name);
    return field;
}

// ffprobe's "codec_type,packets" lines of a movie; empty when it cannot read it.
QStringList probedStreams(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_packets"),
                                              QStringLiteral("-show_entries"), QStringLiteral("stream=codec_type,nb_read_packets"),
                                              QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    if (!ffprobe.waitForFinished(60000) || ffprobe.exitCode() != 0)
        return {};
    return QString::fromUtf8(ffprobe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

const QUuid kOrganizationID(QStringLiteral("{0b9f6c1e-52a4-4d3b-9a7e-1f2c3d4e5f61}"));
const QUuid kSystemID(QStringLiteral("{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4c}"));

// The ONVIF camera over HTTPS, the Protect camera and the Rhombus camera saved as setup leaves them,
// each monitored for events and played from its library card until it shows its picture; then Ctrl+Q.
void playEveryKindAndQuit()
{
    pointRhombusAt(userPathValue(QStringLiteral("rhombusAPI")), userPathValue(QStringLiteral("rhombusCertificate")));
    UserPathApp shell;
    OrlentisApp& app = shell.app();
    const int consolePort = userPathValue(QStringLiteral("consolePort")).toInt();
    const auto consoleCertificate = QSslCertificate::fromPath(temporaryHome() + QStringLiteral("/console-a/cert.pem"));
    ASSERT_EQ(consoleCertificate.size(), 1);
    UniFiProtectCertificatePins::shared()->pin(QStringLiteral("127.0.0.1"), consolePort, consoleCertificate.first());

    CameraRecord dome = rtspCamera(QStringLiteral("Dome"));
    dome.kind = CameraConnectionKind::onvif;
    dome.endpoint = userPathValue(QStringLiteral("onvifEndpoint"));
    dome.profileToken = QStringLiteral("profile_1");
    dome.username = QStringLiteral("admin");
    dome.password = QStringLiteral("secret");
    UniFiProtectCameraReference protect;
    protect.systemID = kSystemID;
    protect.cameraID = QStringLiteral("cam1");
    protect.cameraName = QStringLiteral("Porch");
    CameraRecord porch = rtspCamera(QStringLiteral("Porch"));
    porch.kind = CameraConnectionKind::uniFiProtect;
    porch.uniFiProtect = protect;
    porch.endpoint = protect.endpointString();
    RhombusCameraReference rhombus;
    rhombus.organizationID = kOrganizationID;
    rhombus.cameraUUID = QStringLiteral("gate");
    rhombus.cameraName = QStringLiteral("Gate");
    CameraRecord gate = rtspCamera(QStringLiteral("Gate"));
    gate.kind = CameraConnectionKind::rhombus;
    gate.rhombus = RhombusCameraReference::make(rhombus);
    gate.endpoint = gate.rhombus->endpointString();
    const auto organization = RhombusOrganizationRecord::make(kOrganizationID, QStringLiteral("Office"), QStringLiteral("rhombus-key"),
                                                              RhombusRegion::unitedStates, std::nullopt, {}, {});
    const auto system = UniFiProtectSystemRecord::make(kSystemID, QStringLiteral("Console"), QStringLiteral("127.0.0.1"), consolePort,
                                                       QStringLiteral("admin"), QStringLiteral("secret"), QStringLiteral("key-1"),
                                                       std::nullopt, {}, {});
    for (auto written : {app.rhombusCatalog().upsert(organization), app.uniFiSystemCatalog().upsert(system),
                         app.cameraCatalog().upsert(dome), app.cameraCatalog().upsert(porch), app.cameraCatalog().upsert(gate)}) {
        ASSERT_TRUE(waitUntil([&] { return written.isFinished(); }, 10000));
        ASSERT_TRUE(written.result()) << written.result().error().message().toStdString();
    }
    // Each monitored for events, until its source says it receives them.
    for (const CameraRecord& camera : {dome, porch, gate})
        ASSERT_TRUE(app.automationCatalog().setMonitoring(camera.id, true));
    const auto& monitoring = dynamic_cast<EventMonitoringShellService&>(app.eventCoordinator()).coordinator();
    for (const CameraRecord& camera : {dome, porch, gate}) {
        const auto receiving = [&] {
            const QString status = monitoring.statuses().value(camera.id);
            return status == u"Connected" || status.startsWith(u"Receiving ");
        };
        ASSERT_TRUE(waitUntil(receiving, 40000))
            << camera.name.toStdString() << " is not monitored: " << monitoring.statuses().value(camera.id).toStdString();
    }

    QMainWindow* window = nullptr;
    for (const CameraRecord& camera : {dome, porch, gate}) {
        LibraryLaunchCard* launch = cameraCard(camera.name);
        ASSERT_TRUE(launch) << camera.name.toStdString() << " is not in the library";
        QTest::mouseClick(launch, Qt::LeftButton, {}, QPoint(launch->width() / 2, launch->height() / 3));
        ASSERT_TRUE(waitUntil([&] {
            window = shell.scenes().playbackWindow(OrlentisScenes::PlaybackKind::camera, camera.id);
            return window != nullptr;
        })) << camera.name.toStdString() << " opened no window";
        window->resize(640, 400);
        ASSERT_TRUE(waitUntil([&] { return showsPicture(window); }, 40000)) << camera.name.toStdString() << " shows no picture";
    }
    pressCtrlQ(window);
    ASSERT_TRUE(waitUntil([&] { return shell.terminationAllowed(); }, 20000)) << "Ctrl+Q quits";
}

} // namespace

// After an ONVIF camera over HTTPS, a UniFi Protect camera and a Rhombus camera were monitored for
// events and played, Ctrl+Q ends the process without a Qt warning, also once the application
// object is gone: what the shared session registries and the event streams made for them ends
// with the application.
TEST(UserPath, QuittingAfterCamerasOfEveryNetworkKindPlayedLeavesNoQtWarning)
{
    if (QGuiApplication::platformName() == u"offscreen")
        GTEST_SKIP() << "the offscreen platform warns of every window feature it lacks; the run under a display checks this";
    if (!userPathProcess())
        return;
    if (userPathPhase() == u"play") {
        playEveryKindAndQuit();
        return;
    }

    TestCamera onvifStream;
    ASSERT_NE(onvifStream.port(), 0);
    FakeOnvifDevice device({QStringLiteral("--https"), QStringLiteral("--stream-uri"), onvifStream.url()});
    ASSERT_TRUE(device.isReady());
    FakeProtectConsole console;
    ASSERT_TRUE(console.isValid());
    TestCamera rtsps({QStringLiteral("--audio"), QStringLiteral("none"), QStringLiteral("--tls-cert"),
                      temporaryHome() + QStringLiteral("/console-a/cert.pem"), QStringLiteral("--tls-key"),
                      temporaryHome() + QStringLiteral("/console-a/key.pem")});
    ASSERT_NE(rtsps.port(), 0);
    console.rtspsPort = rtsps.port();
    RhombusAPIPeer rhombus;
    ASSERT_TRUE(rhombus.isValid());

    // The application runs in a process of its own, whose whole output (to its last line, after the
    // application object and the test binary's main are gone) comes back here. It has the runtime
    // folder of a person's session, which Qt would miss with a warning of its own.
    const QString runtime = temporaryHome() + QStringLiteral("/runtime");
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    QString output;
    ASSERT_TRUE(runUserPathPhase(QStringLiteral("play"),
                                 {{QStringLiteral("onvifEndpoint"), device.url(QStringLiteral("/onvif/device_service"), true).toString()},
                                  {QStringLiteral("consolePort"), QString::number(console.port())},
                                  {QStringLiteral("rhombusAPI"), rhombus.baseURL()},
                                  {QStringLiteral("rhombusCertificate"), RhombusAPIPeer::certificatePath()}},
                                 180000, &output));
    EXPECT_TRUE(output.contains(QStringLiteral("[       OK ] UserPath.QuittingAfterCamerasOfEveryNetworkKindPlayedLeavesNoQtWarning")))
        << output.toStdString();
    const QStringList warnings = qtWarningLines(output);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}

// Ctrl+Q while an action is being written asks first: "Keep Editing" keeps the application and the
// edit, "Discard Changes" quits.
TEST(UserPath, CtrlQWithAnUnsavedActionAsksFirst)
{
    if (!userPathProcess())
        return;
    UserPathApp shell;
    QLineEdit* name = startAction(shell, QStringLiteral("speech"), QStringLiteral("Say hello"));
    ASSERT_TRUE(name);
    ASSERT_TRUE(shell.window().model().hasUnsavedChanges());
    OrlentisApplicationDelegate& delegate = shell.app().applicationDelegate();

    pressCtrlQ(name);
    ASSERT_TRUE(answer(UserPathApp::waitFor<QMessageBox>(QStringLiteral("discard-alert")), QStringLiteral("Keep Editing")));
    UserPathApp::settle(500);
    EXPECT_FALSE(delegate.isTerminating()) << "the application keeps running";
    EXPECT_FALSE(shell.terminationAllowed());
    ASSERT_TRUE(shell.find(QStringLiteral("actionEditor.name")));
    EXPECT_EQ(qobject_cast<QLineEdit*>(shell.find(QStringLiteral("actionEditor.name")))->text(), QStringLiteral("Say hello"));
    EXPECT_TRUE(shell.app().automationCatalog().actions().isEmpty());

    pressCtrlQ(qobject_cast<QLineEdit*>(shell.find(QStringLiteral("actionEditor.name"))));
    ASSERT_TRUE(answer(UserPathApp::waitFor<QMessageBox>(QStringLiteral("discard-alert")), QStringLiteral("Discard Changes")));
    EXPECT_TRUE(waitUntil([&] { return shell.terminationAllowed(); }, 20000)) << "Discard Changes quits";
    EXPECT_TRUE(shell.app().automationCatalog().actions().isEmpty()) << "nothing was saved on the way out";
}

// After Ctrl+Q the settings file alone holds what was saved: copied without its side files, as a
// person copies or backs it up, and opened read-only, it has the camera saved before the quit.
TEST(UserPath, AfterCtrlQTheSettingsFileAloneHoldsWhatWasSaved)
{
    if (!userPathProcess())
        return;
    UserPathApp shell;
    const CameraRecord camera = rtspCamera(QStringLiteral("Kept Across Quits"));
    ASSERT_TRUE(finished(shell.app().cameraCatalog().upsert(camera)));
    pressCtrlQ(&shell.window());
    ASSERT_TRUE(waitUntil([&] { return shell.terminationAllowed(); }, 20000)) << "Ctrl+Q quits";

    const QString settings = DefaultsDatabase::standardPath();
    for (const QString& side : {QStringLiteral("-wal"), QStringLiteral("-shm")})
        EXPECT_FALSE(QFile::exists(settings + side)) << side.toStdString() << " is left beside the settings";
    const QString folder = temporaryHome() + QStringLiteral("/settings-copy");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString copy = folder + QStringLiteral("/defaults.sqlite");
    ASSERT_TRUE(QFile::copy(settings, copy));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(copy).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    const int prepared = sqlite3_prepare_v2(db, "SELECT value FROM defaults", -1, &statement, nullptr);
    EXPECT_EQ(prepared, SQLITE_OK) << sqlite3_errmsg(db);
    bool found = false;
    while (prepared == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
        const QByteArray value(static_cast<const char*>(sqlite3_column_blob(statement, 0)), sqlite3_column_bytes(statement, 0));
        found = found || value.contains(camera.name.toUtf8());
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    EXPECT_TRUE(found) << "the copied file has the saved camera";
}

// `orlentis --camera` with the camera saved: its window shows the camera's picture first, the library
// window follows behind it, and Ctrl+Q then quits.
TEST(UserPath, ACameraLaunchShowsItsPictureBeforeTheLibraryWindow)
{
    if (!userPathProcess())
        return;
    TestCamera stream;
    ASSERT_NE(stream.port(), 0);
    CameraRecord camera;
    camera.id = QUuid::createUuid();
    camera.name = QStringLiteral("Porch");
    camera.endpoint = stream.url();
    bool pictureBeforeLibrary = false;
    QMainWindow* playback = nullptr;
    UserPathApp::Options options;
    options.launch = [&](OrlentisApp& app, OrlentisScenes& scenes) {
        ASSERT_TRUE(finished(app.cameraCatalog().upsert(camera)));
        QObject::connect(&LiveVideoDisplayView::firstPictureNotifier(), &FirstPictureNotifier::firstPicturePainted,
                         &scenes, [&] { pictureBeforeLibrary = pictureBeforeLibrary || !scenes.libraryWindow(); });
        scenes.launchWithPlayback(OrlentisScenes::PlaybackKind::camera, camera.id);
        playback = scenes.playbackWindow(OrlentisScenes::PlaybackKind::camera, camera.id);
    };
    UserPathApp shell(options);
    ASSERT_TRUE(playback);
    EXPECT_EQ(playback->windowTitle(), QStringLiteral("Porch"));
    ASSERT_TRUE(waitUntil([&] { return shell.scenes().libraryWindow() != nullptr; }, 20000));
    EXPECT_TRUE(pictureBeforeLibrary) << "the camera's picture shows before the library window is built";
    EXPECT_TRUE(shell.scenes().libraryWindow()->isVisible());
    EXPECT_TRUE(playback->isVisible());

    pressCtrlQ(playback);
    EXPECT_TRUE(waitUntil([&] { return shell.terminationAllowed(); }, 20000)) << "Ctrl+Q quits";
}

// A recording action that saves to Pictures, made in the action editor, runs on the camera's
// motion; its run in Activity opens the movie in Pictures, shows it in Files and copies its path,
// each saying what it did.
TEST(UserPath, ARecordingSavedToPicturesOpensFromActivity)
{
    if (!userPathProcess())
        return;
    TestCamera stream;
    ASSERT_NE(stream.port(), 0);
    FakeOnvifDevice device({QStringLiteral("--stream-uri"), stream.url()});
    ASSERT_TRUE(device.isReady());
    UserPathApp shell;
    CameraAutomationCatalog& automation = shell.app().automationCatalog();

    // The action: a 2-second recording to Pictures.
    ASSERT_TRUE(startAction(shell, QStringLiteral("recording"), QStringLiteral("Record to Pictures")));
    ASSERT_TRUE(shell.click(QStringLiteral("actionEditor.destination.photos")));
    QWidget* duration = nullptr;
    for (auto* slider : shell.window().findChildren<QSlider*>(QStringLiteral("durationControl.slider"))) {
        if (slider->isVisible() && slider->accessibleName() == QStringLiteral("Record for"))
            duration = slider->parentWidget();
    }
    ASSERT_TRUE(duration);
    ASSERT_TRUE(shell.click(QStringLiteral("durationControl.exact"), duration));
    ASSERT_TRUE(shell.type(QStringLiteral("durationControl.exactField"), QStringLiteral("2"), duration));
    shell.screenshot(QStringLiteral("pictures-1-action"));
    ASSERT_TRUE(shell.click(QStringLiteral("actionEditor.save")));
    ASSERT_TRUE(waitUntil([&] { return automation.actions().size() == 1; }));
    const CameraActionDefinition action = automation.actions().first();
    EXPECT_EQ(action.destination, CameraActionDestination::photos);
    ASSERT_EQ(action.recordingDurationSeconds, 2);

    ASSERT_NO_FATAL_FAILURE(runOnMotion(shell, device.url().toString(), action));

    // Activity, the run, its page.
    ASSERT_TRUE(shell.click(shell.button(QStringLiteral("Activity"), shell.window().currentPage())));
    ASSERT_TRUE(shell.click(shell.button(QStringLiteral("Record to Pictures"), shell.window().currentPage())));
    auto* page = qobject_cast<CameraActionExecutionView*>(shell.waitFor(QStringLiteral("automation.execution")));
    ASSERT_TRUE(page);
    shell.screenshot(QStringLiteral("pictures-2-run"));
    const auto said = [&] {
        auto* status = qobject_cast<QLabel*>(shell.find(QStringLiteral("automation.execution.outputStatus"), page));
        return status ? status->text() : QString();
    };

    DesktopRecorder desktop;
    ASSERT_TRUE(shell.click(QStringLiteral("automation.execution.open"), page));
    ASSERT_EQ(desktop.opened.size(), 1);
    const QString movie = desktop.opened.first().toLocalFile();
    EXPECT_EQ(QFileInfo(movie).path(), QFileInfo(PhotoCaptureLibrary::picturesFolder()).canonicalFilePath());
    const QStringList streams = probedStreams(movie);
    EXPECT_TRUE(std::any_of(streams.cbegin(), streams.cend(),
                            [](const QString& line) {
                                return line.startsWith(QStringLiteral("video,")) && line.section(u',', 1).toInt() > 0;
                            }))
        << movie.toStdString() << ": " << streams.join(u' ').toStdString();

    // Without a file manager on the bus, its folder opens through the desktop.
    ASSERT_TRUE(shell.click(QStringLiteral("automation.execution.showInFiles"), page));
    ASSERT_TRUE(waitUntil([&] { return !said().isEmpty(); }, 5000));
    if (said() == CameraActionExecutionView::kFolderOpenedText)
        EXPECT_EQ(desktop.opened.last(), QUrl::fromLocalFile(QFileInfo(movie).path()));
    else
        EXPECT_EQ(said(), CameraActionExecutionView::kShownText);

    ASSERT_TRUE(shell.click(QStringLiteral("automation.execution.copyPath"), page));
    EXPECT_EQ(said(), CameraActionExecutionView::kCopiedText);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), movie);
    shell.screenshot(QStringLiteral("pictures-3-copied"));
}

#include "UserPathQuitAndCapturesTests.moc"
