// A snapshot an automation keeps in Orlentis files: its run opens it, and Settings → Captures, which
// lists what waits for Pictures, leaves it alone. The application as it ships, used through its
// windows (UserPathSupport.h).

#include "UserPathAutomation.h"
#include "UserPathSupport.h"

#include "CameraCapture/CaptureFiles.h"
#include "CameraONVIF/OnvifEventNotification.h"
#include "CameraPersistence/CameraAutomationCatalog.h"
#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "OrlentisAutomationUI/CameraActionExecutionView.h"
#include "OrlentisSettings/CapturesSettingsView.h"

#include "Support/FakeOnvifDevice.h"
#include "Support/TestCamera.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QImage>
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

#include "UserPathKeptCapturesTests.moc"
