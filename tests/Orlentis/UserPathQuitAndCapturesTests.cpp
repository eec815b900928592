// Quitting with unsaved edits, and a capture saved to Pictures opened from Activity: the
// application as it ships, used through its windows (UserPathSupport.h).

#include "UserPathSupport.h"

#include "CameraCapture/PhotoCaptureLibrary.h"
#include "CameraPlayback/LiveVideoDisplayView.h"
#include "CameraONVIF/OnvifEventNotification.h"
#include "CameraPersistence/CameraAutomationCatalog.h"
#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "Orlentis/OrlentisApplicationDelegate.h"
#include "OrlentisAutomationUI/CameraActionExecutionView.h"

#include "Support/FakeOnvifDevice.h"
#include "Support/TestCamera.h"

#include <QApplication>
#include <QClipboard>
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

// The question shown over the main window, answered with the button titled `answer`.
bool answer(const QString& alertName, const QString& answer)
{
    auto* alert = qobject_cast<QMessageBox*>(UserPathApp::waitFor(alertName));
    if (!alert)
        return false;
    for (QAbstractButton* button : alert->buttons()) {
        if (button->text() == answer)
            return UserPathApp::click(button);
    }
    ADD_FAILURE() << "no button " << answer.toStdString();
    return false;
}

// Ctrl+Q typed into `widget` in its active window, as a person presses it.
void pressCtrlQ(QWidget* widget)
{
    QWidget* window = widget->window();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    waitUntil([&] { return QApplication::activeWindow() == window; }, 5000);
    QTest::keyClick(widget, Qt::Key_Q, Qt::ControlModifier);
    UserPathApp::settle();
}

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

QString motionTypeID()
{
    const auto path = parseTopicPath(QStringLiteral("tns1:RuleEngine/CellMotionDetector/Motion"),
                                     {{QStringLiteral("tns1"), QStringLiteral("http://www.onvif.org/ver10/topics")}});
    return path ? eventTypeID(*path) : QString();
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

} // namespace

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
    ASSERT_TRUE(answer(QStringLiteral("discard-alert"), QStringLiteral("Keep Editing")));
    UserPathApp::settle(500);
    EXPECT_FALSE(delegate.isTerminating()) << "the application keeps running";
    EXPECT_FALSE(shell.terminationAllowed());
    ASSERT_TRUE(shell.find(QStringLiteral("actionEditor.name")));
    EXPECT_EQ(qobject_cast<QLineEdit*>(shell.find(QStringLiteral("actionEditor.name")))->text(), QStringLiteral("Say hello"));
    EXPECT_TRUE(shell.app().automationCatalog().actions().isEmpty());

    pressCtrlQ(qobject_cast<QLineEdit*>(shell.find(QStringLiteral("actionEditor.name"))));
    ASSERT_TRUE(answer(QStringLiteral("discard-alert"), QStringLiteral("Discard Changes")));
    EXPECT_TRUE(waitUntil([&] { return shell.terminationAllowed(); }, 20000)) << "Discard Changes quits";
    EXPECT_TRUE(shell.app().automationCatalog().actions().isEmpty()) << "nothing was saved on the way out";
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

    // The profile's camera, monitored, with a rule on its motion that runs the action; the device
    // reports motion once it is subscribed.
    CameraRecord camera = rtspCamera(QStringLiteral("Front door"));
    camera.kind = CameraConnectionKind::onvif;
    camera.endpoint = device.url().toString();
    camera.profileToken = QStringLiteral("profile_1");
    camera.username = QStringLiteral("admin");
    camera.password = QStringLiteral("secret");
    CameraEventRule rule(QUuid::createUuid(), camera.id, motionTypeID(), QStringLiteral("Motion at the door"));
    rule.phases = {CameraEventPhase::started};
    ASSERT_TRUE(automation.upsertRule(rule));
    ASSERT_TRUE(automation.upsertAssignment(CameraActionAssignment(QUuid::createUuid(), rule.id, action.id)));
    ASSERT_TRUE(automation.setMonitoring(camera.id, true));
    ASSERT_TRUE(finished(shell.app().cameraCatalog().upsert(camera)));
    const auto succeeded = [&] {
        return !automation.history().isEmpty()
               && automation.history().first().status == CameraActionExecution::Status::succeeded;
    };
    ASSERT_TRUE(waitUntil(succeeded, 90000))
        << (automation.history().isEmpty() ? std::string("no run") : automation.history().first().message.toStdString());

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
