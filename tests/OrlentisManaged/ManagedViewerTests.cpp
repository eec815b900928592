#include "ManagedTestFixture.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/ManagedTestSupport.h"
#include "CameraPersistence/UniFiProtectSystemCatalog.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisManaged/ManagedViewerView.h"
#include "OrlentisPlayback/CameraGroupPlaybackView.h"
#include "OrlentisPlayback/CameraGroupPlaybackViewModel.h"
#include "OrlentisPlayback/CameraPlaybackView.h"
#include "OrlentisPlayback/CameraPlaybackSessionModel.h"
#include "OrlentisPlayback/TestCamera.h"
#include "OrlentisPlaybackWindows/CameraPlaybackWindow.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QLabel>
#include <qcoro/qcorofuture.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

// The active Space's catalogs, reloaded when the deployment asks.
struct Catalogs {
    explicit Catalogs(ManagedDevice& device)
        : cameras(device.registry->activeStore(), &CameraSnapshotStore::shared())
        , groups(device.registry->activeStore(), &CameraSnapshotStore::groups())
        , systems(device.registry->activeStore())
    {
    }
    void rebind(ManagedDevice& device)
    {
        cameras.rebind(device.registry->activeStore());
        groups.rebind(device.registry->activeStore());
        systems.rebind(device.registry->activeStore());
    }
    QCoro::Task<void> reload()
    {
        co_await cameras.load();
        co_await groups.load();
    }
    CameraCatalog cameras;
    CameraGroupCatalog groups;
    UniFiProtectSystemCatalog systems;
};

void connectCatalogs(ManagedDevice& device, Catalogs& catalogs)
{
    device.controller->install(ManagedDeploymentHooks{
        .registry = device.registry.get(),
        .store = device.store,
        .reloadCatalogs = [&catalogs]() { return catalogs.reload(); },
        .invalidateConnections = [](ManagedConnectionChanges) -> QCoro::Task<void> { co_return; },
        .rebind = [&] { catalogs.rebind(device); },
        .reloadAutoStart = [] {},
        .randomUnit = [] { return 0.5; },
    });
}

CameraGroupPlaybackView* groupView(const ManagedViewerView& viewer)
{
    return viewer.mosaic() ? viewer.mosaic()->findChild<CameraGroupPlaybackView*>() : nullptr;
}

} // namespace

TEST(ManagedViewer, StatusScreenTextsFollowTheController)
{
    ManagedDevice device;
    device.account.deviceID.reset();
    device.account.displayName.clear();
    device.writeManaged(QJsonObject{{"Room", 5}}); // unusable: an invalid configuration
    device.makeController();
    device.controller->setIdentity(QString(), QString());
    device.controller->publish();
    Catalogs catalogs(device);
    ManagedViewerView viewer(*device.controller, catalogs.groups, catalogs.cameras, &catalogs.systems);
    viewer.resize(640, 400);
    viewer.show();

    ManagedStatusView& status = *viewer.statusView();
    EXPECT_TRUE(viewer.showsStatus());
    EXPECT_EQ(status.title(), QStringLiteral("Managed display"));
    EXPECT_EQ(status.message(), QString());
    EXPECT_EQ(status.details(), (QStringList{QStringLiteral("Device: Unavailable"), QStringLiteral("Organization: Not enrolled"),
                                             QStringLiteral("Version: Unknown"),
                                             QStringLiteral("Last status: invalid-managed-configuration")}));
    EXPECT_TRUE(status.retryButton()->isEnabled());

    // Names from the deployment are plain text, never markup.
    device.account.deviceID = QStringLiteral("<b>DEVICE</b>");
    device.account.displayName = QStringLiteral("<i>Org</i>");
    device.controller->setIdentity(QStringLiteral("2.4 (118)"), QString());
    device.writeManaged(QJsonObject{{"Room", "<h1>Lobby</h1>"}});
    device.controller->publish();
    EXPECT_EQ(status.title(), QStringLiteral("<h1>Lobby</h1>"));
    EXPECT_EQ(status.details().mid(0, 3), (QStringList{QStringLiteral("Device: <b>DEVICE</b>"), QStringLiteral("Organization: <i>Org</i>"),
                                                       QStringLiteral("Version: 2.4 (118)")}));
    for (QLabel* label : status.findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
}

TEST(ManagedViewer, PlaysTheDeployedGroupAndShowsTheStatusWhenTheGroupGoes)
{
    TestCamera camera;
    ASSERT_NE(camera.port(), 0);
    ManagedDevice device;
    ASSERT_TRUE(device.server);
    const QByteArray withGroup =
        document({{"camera.records.v1", json(QJsonArray{rtspCamera(kCameraA, camera.url())})},
                  {"camera.groups.v1", json(QJsonArray{group(kGroupA, "Lobby", {kCameraA})})}});
    const QByteArray withoutGroup =
        document({{"camera.records.v1", json(QJsonArray{rtspCamera(kCameraA, camera.url())})},
                  {"camera.groups.v1", json(QJsonArray{group(kGroupB, "Yard", {kCameraA})})}});
    device.server->setFallback(FakeAnswer{.status = 200, .body = withGroup});
    device.writeManaged(device.viewerDictionary());
    Catalogs catalogs(device);
    connectCatalogs(device, catalogs);
    ManagedViewerView viewer(*device.controller, catalogs.groups, catalogs.cameras, &catalogs.systems);
    viewer.resize(800, 450);
    viewer.show();
    EXPECT_TRUE(viewer.showsStatus());

    device.controller->start();
    ASSERT_TRUE(device.runCycles(1));
    ASSERT_FALSE(viewer.showsStatus()) << viewer.statusView()->details().join(", ").toStdString();
    ASSERT_TRUE(groupView(viewer));
    const QUuid entryID = QUuid::fromString("33333333-" + kGroupA.right(4) + "-4333-8333-" + kCameraA.right(12));
    CameraPlaybackSessionModel* session = groupView(viewer)->viewModel().session(entryID);
    ASSERT_TRUE(session);
    ASSERT_TRUE(waitUntil([&] { return session->hasReceivedVideoFrame(); }, 30000));
    const auto identity = viewer.playbackID();
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->groupID, QUuid::fromString(kGroupA));

    // A catalog change that keeps the identity keeps the same mosaic.
    QWidget* mosaic = viewer.mosaic();
    Q_EMIT catalogs.cameras.camerasChanged();
    EXPECT_EQ(viewer.mosaic(), mosaic);

    // The next document no longer has the room's group: the mosaic goes, the status says why.
    device.server->setFallback(FakeAnswer{.status = 200, .body = withoutGroup});
    device.controller->retry();
    ASSERT_TRUE(device.runCycles(2));
    EXPECT_TRUE(viewer.showsStatus());
    EXPECT_FALSE(viewer.mosaic());
    EXPECT_EQ(viewer.statusView()->title(), QStringLiteral("Lobby"));
    EXPECT_EQ(viewer.statusView()->message(), QStringLiteral("This device's group is not in the configuration."));
    EXPECT_TRUE(viewer.statusView()->details().contains(QStringLiteral("Last status: group-not-found")));
    EXPECT_TRUE(waitUntil([&] { return camera.count("TEARDOWN") >= 1; }, 10000)) << "the mosaic's playback stopped";
}

TEST(ManagedViewer, SwitchingOnClosesTheOpenCameraWindowsAndTheMosaicStaysInItsGroup)
{
    TestCamera camera;
    ASSERT_NE(camera.port(), 0);
    ManagedDevice device;
    ASSERT_TRUE(device.server);
    device.server->setFallback(FakeAnswer{
        .status = 200,
        .body = document({{"camera.records.v1", json(QJsonArray{rtspCamera(kCameraA, camera.url())})},
                          {"camera.groups.v1", json(QJsonArray{group(kGroupA, "Lobby", {kCameraA})})}})});
    Catalogs catalogs(device);
    connectCatalogs(device, catalogs);

    // A camera window playing before the deployment arrives, over the Space that was active then.
    CameraCatalog homeCameras(device.registry->activeStore(), nullptr);
    CameraRecord record;
    record.id = QUuid::createUuid();
    record.name = QStringLiteral("Front Door");
    record.endpoint = camera.url();
    const auto saved = homeCameras.upsert(record);
    ASSERT_TRUE(waitUntil([&] { return saved.isFinished(); }, 10000));
    QPointer<CameraPlaybackWindow> cameraWindow = new CameraPlaybackWindow(record.id, homeCameras, nullptr);
    cameraWindow->show();
    ASSERT_TRUE(cameraWindow->playbackView());
    ASSERT_TRUE(waitUntil([&] { return cameraWindow->playbackView()->session().hasReceivedVideoFrame(); }, 30000));
    EXPECT_EQ(camera.count("TEARDOWN"), 0);

    device.writeManaged(device.viewerDictionary());
    device.controller->start();
    ASSERT_TRUE(waitUntil([&] { return device.controller->showsManagedViewer(); }, 10000));
    EXPECT_TRUE(!cameraWindow || !cameraWindow->isVisible()) << "the camera window closes when the viewer takes the screen";
    EXPECT_TRUE(waitUntil([&] { return camera.count("TEARDOWN") >= 1; }, 10000)) << "its playback ended with a TEARDOWN";

    ManagedViewerView viewer(*device.controller, catalogs.groups, catalogs.cameras, &catalogs.systems);
    viewer.resize(800, 450);
    viewer.show();
    ASSERT_TRUE(device.runCycles(1));
    ASSERT_TRUE(groupView(viewer)) << viewer.statusView()->details().join(", ").toStdString();
    CameraGroupPlaybackView& mosaic = *groupView(viewer);
    EXPECT_TRUE(mosaic.staysInGroup());
    const QUuid entryID = QUuid::fromString("33333333-" + kGroupA.right(4) + "-4333-8333-" + kCameraA.right(12));
    mosaic.toggleFullScreen(entryID);
    EXPECT_EQ(mosaic.fullScreenEntryID(), std::nullopt) << "the managed mosaic never leaves its group for one camera";
    EXPECT_FALSE(mosaic.returnToGroupButton()->isVisible());
}
