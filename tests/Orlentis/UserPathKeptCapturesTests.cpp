// A snapshot an automation keeps in Orlentis files: its run opens it, and Settings → Captures, which
// lists what waits for Pictures, leaves it alone; one that waited for Pictures opens from its run
// once saved there. The application as it ships, used through its windows (UserPathSupport.h).

#include "UserPathAutomation.h"
#include "UserPathSupport.h"

#include "CameraCapture/CaptureFiles.h"
#include "CameraCapture/PhotoCaptureLibrary.h"
#include "CameraONVIF/OnvifEventNotification.h"
#include "CameraPersistence/CameraAutomationCatalog.h"
#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "OrlentisAutomationUI/CameraActionExecutionView.h"
#include "OrlentisSettings/CapturesSettingsView.h"

#include "Support/FakeOnvifDevice.h"
#include "Support/TestCamera.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QUrl>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

// Records the files the desktop is asked to open.
class OpenedFiles : public QObject {
    Q_OBJECT
public:
    OpenedFiles() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedFiles() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

} // namespace

TEST(UserPath, ASnapshotKeptInOrlentisFilesOpensFromItsRunAndWaitsNowhere)
{
    if (!userPathProcess())
        return;
    TestCamera stream;
    ASSERT_NE(stream.port(), 0);
    FakeOnvifDevice device({QStringLiteral("--stream-uri"), stream.url()});
    ASSERT_TRUE(device.isReady());
    UserPathApp shell;
    CameraAutomationCatalog& automation = shell.app().automationCatalog();

    CameraActionDefinition action(QUuid::createUuid(), QStringLiteral("Snapshot to Orlentis files"),
                                  CameraActionKind::snapshot);
    action.destination = CameraActionDestination::local;
    ASSERT_TRUE(automation.upsertAction(action));
    ASSERT_NO_FATAL_FAILURE(runOnMotion(shell, device.url().toString(), action));
    EXPECT_EQ(automation.history().first().message, QStringLiteral("Capture saved on this device."));

    // Settings → Captures: nothing waits for Pictures.
    ASSERT_TRUE(shell.openWorkspace(MainWorkspace::settings));
    ASSERT_TRUE(shell.click(shell.button(QStringLiteral("Captures"), shell.window().currentPage())));
    auto* captures = shell.waitFor<CapturesSettingsView>(QStringLiteral("settings.captures"));
    ASSERT_TRUE(captures);
    ASSERT_TRUE(shell.waitFor(QStringLiteral("captures.empty"), 10000, captures));
    UserPathApp::settle(500);
    EXPECT_TRUE(captures->rows().isEmpty());
    shell.screenshot(QStringLiteral("kept-1-captures"));

    // Automations → Activity → the run: its snapshot opens from where it was kept.
    ASSERT_TRUE(shell.openWorkspace(MainWorkspace::automations));
    ASSERT_TRUE(shell.click(shell.button(QStringLiteral("Activity"), shell.window().currentPage())));
    ASSERT_TRUE(shell.click(shell.button(QStringLiteral("Snapshot to Orlentis files"), shell.window().currentPage())));
    auto* page = shell.waitFor<CameraActionExecutionView>(QStringLiteral("automation.execution"));
    ASSERT_TRUE(page);
    shell.screenshot(QStringLiteral("kept-2-run"));
    OpenedFiles desktop;
    ASSERT_TRUE(shell.click(QStringLiteral("automation.execution.open"), page));
    ASSERT_EQ(desktop.opened.size(), 1);
    const QString snapshot = desktop.opened.first().toLocalFile();
    EXPECT_EQ(QFileInfo(QFileInfo(snapshot).path()).path(), QFileInfo(CaptureFiles::defaultDirectory()).canonicalFilePath());
    QImage picture;
    EXPECT_TRUE(picture.load(snapshot, "JPEG")) << snapshot.toStdString();
}

namespace {

// Activity → the run of `actionName` → Open: the file the desktop is asked to open.
QString openedFromRun(UserPathApp& shell, const QString& actionName)
{
    if (!shell.openWorkspace(MainWorkspace::automations)
        || !shell.click(shell.button(QStringLiteral("Activity"), shell.window().currentPage()))
        || !shell.click(shell.button(actionName, shell.window().currentPage())))
        return QStringLiteral("no run");
    auto* page = shell.waitFor<CameraActionExecutionView>(QStringLiteral("automation.execution"));
    if (!page)
        return QStringLiteral("no run page");
    OpenedFiles desktop;
    if (!shell.click(QStringLiteral("automation.execution.open"), page) || desktop.opened.size() != 1)
        return QStringLiteral("no Open");
    return desktop.opened.first().toLocalFile();
}

} // namespace

// A snapshot for Pictures waits in Captures while Pictures refuses it; once "Save to Pictures" in
// Settings › Captures moves it there, its run opens the copy, also after a restart.
TEST(UserPath, ASnapshotSavedToPicturesLaterOpensFromItsRun)
{
    if (!userPathProcess())
        return;
    const QString actionName = QStringLiteral("Snapshot to Pictures");
    const QString album = QFileInfo(PhotoCaptureLibrary::picturesFolder()).absoluteFilePath();
    if (userPathPhase() == u"restart") {
        UserPathApp shell;
        const QString opened = openedFromRun(shell, actionName);
        EXPECT_EQ(QFileInfo(opened).path(), QFileInfo(album).canonicalFilePath()) << opened.toStdString();
        return;
    }
    TestCamera stream;
    ASSERT_NE(stream.port(), 0);
    FakeOnvifDevice device({QStringLiteral("--stream-uri"), stream.url()});
    ASSERT_TRUE(device.isReady());
    {
        // A file where the album belongs: Pictures refuses every capture, whoever runs the test.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(album).path()));
        QFile blocker(album);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    UserPathApp shell;
    CameraAutomationCatalog& automation = shell.app().automationCatalog();
    CameraActionDefinition action(QUuid::createUuid(), actionName, CameraActionKind::snapshot);
    action.destination = CameraActionDestination::photos;
    ASSERT_TRUE(automation.upsertAction(action));
    ASSERT_NO_FATAL_FAILURE(runOnMotion(shell, device.url().toString(), action));
    EXPECT_EQ(automation.history().first().message,
              QStringLiteral("The capture could not be saved to Pictures/Orlentis. The file waits in Captures, in Settings."));

    // Pictures takes files again; Settings › Captures › "Save to Pictures".
    ASSERT_TRUE(QFile::remove(album));
    ASSERT_TRUE(shell.openWorkspace(MainWorkspace::settings));
    ASSERT_TRUE(shell.click(shell.button(QStringLiteral("Captures"), shell.window().currentPage())));
    auto* captures = shell.waitFor<CapturesSettingsView>(QStringLiteral("settings.captures"));
    ASSERT_TRUE(captures);
    ASSERT_TRUE(shell.click(QStringLiteral("captures.save"), captures));
    ASSERT_TRUE(shell.waitFor(QStringLiteral("captures.empty"), 20000, captures));
    shell.screenshot(QStringLiteral("later-1-captures"));

    // The run follows its capture: its page says so and opens the copy in Pictures.
    const QString opened = openedFromRun(shell, actionName);
    EXPECT_EQ(QFileInfo(opened).path(), QFileInfo(album).canonicalFilePath()) << opened.toStdString();
    QImage picture;
    EXPECT_TRUE(picture.load(opened, "JPEG")) << opened.toStdString();
    auto* message = qobject_cast<QLabel*>(shell.find(QStringLiteral("automation.execution.message")));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), QStringLiteral("Capture saved to Pictures/Orlentis."));
    shell.screenshot(QStringLiteral("later-2-run"));
    ASSERT_TRUE(shell.quit());

    EXPECT_TRUE(runUserPathPhase(QStringLiteral("restart")));
}

#include "UserPathKeptCapturesTests.moc"
