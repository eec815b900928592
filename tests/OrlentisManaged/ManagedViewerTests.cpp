#include "ManagedTestFixture.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/ManagedTestSupport.h"
#include "CameraPersistence/UniFiProtectSystemCatalog.h"
#include "OrlentisDesign/FocusKeeping.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisManaged/ManagedViewerView.h"
#include "OrlentisPlayback/CameraGroupPlaybackView.h"
#include "OrlentisPlayback/CameraGroupPlaybackViewModel.h"
#include "OrlentisPlayback/CameraPlaybackView.h"
#include "OrlentisPlayback/CameraPlaybackControlPanel.h"
#include "OrlentisPlayback/CameraPlaybackSessionModel.h"
#include "OrlentisPlayback/TestCamera.h"
#include "OrlentisPlaybackWindows/CameraPlaybackWindow.h"
#include "Support/LogCapture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QMenu>
#include <QSlider>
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
                                             QStringLiteral("Last status: ") + device.managedFile
                                                 + QStringLiteral(" was refused: \"Room\" must be text in double quotes.")}));
    EXPECT_TRUE(status.retryButton()->isEnabled());

    // A screen reader reads each value, the last status's sentence above all, labelled by its caption.
    const QStringList captions{QStringLiteral("Device"), QStringLiteral("Organization"), QStringLiteral("Version"),
                               QStringLiteral("Last status")};
    for (int row = 0; row < 4; ++row) {
        auto* value = status.findChild<QLabel*>(QStringLiteral("managedStatusValue%1").arg(row));
        ASSERT_TRUE(value);
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(value);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->text(QAccessible::Name), value->text()) << row;
        EXPECT_EQ(reader->text(QAccessible::Description), captions[row]);
        const auto labels = reader->relations(QAccessible::Label);
        ASSERT_EQ(labels.size(), 1) << row;
        EXPECT_EQ(labels.first().first->text(QAccessible::Name), captions[row]);
    }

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
    EXPECT_TRUE(viewer.statusView()->details().contains(
        QStringLiteral("Last status: No camera group of the configuration is named \"Lobby\". Set \"Room\" in ")
        + device.managedFile + QStringLiteral(" to the name of a group, or give a group that name in the configuration.")))
        << viewer.statusView()->details().join(u'|').toStdString();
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

// A managed file written with the export's placeholders, or with a serial the rule refuses, says
// on the page which key and which rule refused it.
TEST(ManagedViewer, ARefusedManagedFileSaysWhichKeyAndWhichRule)
{
    const QString placeholder = QStringLiteral("holds a placeholder such as $ROOM or $SERIALNUMBER, which nothing "
                                               "replaces on Linux: write the value itself.");
    const QString serialRule = QStringLiteral("must be 1 to 32 ASCII letters and digits");
    const struct {
        const char* name;
        QJsonObject file;
        QString says;
    } cases[] = {
        {"as the export said", QJsonObject{{"ConfigurationURL", "https://mdm.test/c.json"}, {"EnrollmentToken", "tok"},
                                           {"Room", "$ROOM"}, {"SerialNumber", "$SERIALNUMBER"}, {"DeviceName", "$ROOM"},
                                           {"Role", "viewer"}},
         QStringLiteral("\"Room\" ") + placeholder},
        {"an unsubstituted serial", QJsonObject{{"Room", "Lobby"}, {"SerialNumber", "$SERIALNUMBER"}},
         QStringLiteral("\"SerialNumber\" ") + placeholder},
        {"a serial with a hyphen", QJsonObject{{"Room", "Lobby"}, {"SerialNumber", "S8-0001"}},
         QStringLiteral("\"SerialNumber\" ") + serialRule},
        {"an empty serial", QJsonObject{{"Room", "Lobby"}, {"SerialNumber", ""}}, QStringLiteral("\"SerialNumber\" ") + serialRule},
        {"a switch as text", QJsonObject{{"Room", "Lobby"}, {"AudioEnabled", "true"}},
         QStringLiteral("\"AudioEnabled\" must be true or false, without quotes.")},
    };
    for (const auto& c : cases) {
        ManagedDevice device;
        device.writeManaged(c.file);
        const LogCapture log;
        device.makeController();
        EXPECT_EQ(log.containing(c.says).size(), 1) << c.name << ": the log says it once";
        ManagedStatusView status(*device.controller);
        const QStringList details = status.details();
        ASSERT_EQ(details.size(), 4) << c.name;
        EXPECT_TRUE(details.last().startsWith(QStringLiteral("Last status: ") + device.managedFile + QStringLiteral(" was refused: ")))
            << c.name << ": " << details.last().toStdString();
        EXPECT_TRUE(details.last().contains(c.says)) << c.name << ": " << details.last().toStdString();
    }

    // A file the computer cannot trust says what is wrong with its modes.
    ManagedDevice device;
    device.writeManaged(QJsonObject{{"Room", "Lobby"}}, 0666);
    device.makeController();
    ManagedStatusView status(*device.controller);
    EXPECT_TRUE(status.details().last().contains(QStringLiteral("was refused: it must be writable by root only (chmod 644); now others can write to it.")))
        << status.details().last().toStdString();
}

// A committed change plays at once: the group keeps its identifier, but a camera left it and
// another was renamed, and the mosaic shows the new configuration without waiting for a launch.
TEST(ManagedViewer, AChangedConfigurationPlaysAsSoonAsItIsApplied)
{
    ManagedDevice device;
    ASSERT_TRUE(device.server);
    QJsonObject renamed = rtspCamera(kCameraA, QStringLiteral("rtsp://127.0.0.1:9/a"));
    const QJsonObject second = rtspCamera(kCameraB, QStringLiteral("rtsp://127.0.0.1:9/b"));
    const QByteArray before = document({{"camera.records.v1", json(QJsonArray{renamed, second})},
                                        {"camera.groups.v1", json(QJsonArray{group(kGroupA, "Lobby", {kCameraA, kCameraB})})}});
    renamed.insert(QStringLiteral("name"), QStringLiteral("Front Door"));
    const QByteArray after = document({{"camera.records.v1", json(QJsonArray{renamed, second})},
                                       {"camera.groups.v1", json(QJsonArray{group(kGroupA, "Lobby", {kCameraA})})}});
    device.server->setFallback(FakeAnswer{.status = 200, .body = before});
    device.writeManaged(device.viewerDictionary());
    Catalogs catalogs(device);
    connectCatalogs(device, catalogs);
    ManagedViewerView viewer(*device.controller, catalogs.groups, catalogs.cameras, &catalogs.systems);
    viewer.resize(800, 450);
    viewer.show();
    device.controller->start();
    ASSERT_TRUE(device.runCycles(1));
    ASSERT_TRUE(groupView(viewer)) << viewer.statusView()->details().join(", ").toStdString();
    EXPECT_EQ(groupView(viewer)->viewModel().items().size(), 2u);

    device.server->setFallback(FakeAnswer{.status = 200, .body = after});
    device.controller->retry();
    ASSERT_TRUE(device.runCycles(2));
    ASSERT_TRUE(groupView(viewer));
    const auto items = groupView(viewer)->viewModel().items();
    ASSERT_EQ(items.size(), 1u) << "the camera that left the group left the mosaic";
    EXPECT_EQ(items.front()->camera().name, QStringLiteral("Front Door"));
}

// Every status the page shows is a sentence that says what to fix, never the bare result code.
TEST(ManagedViewer, TheLastStatusIsASentenceThatSaysWhatToFix)
{
    const struct {
        const char* name;
        std::optional<FakeAnswer> answer; // none: nothing listens at the address
        QString code;
        QString says;
    } cases[] = {
        {"nothing listens", std::nullopt, QStringLiteral("transport"),
         QStringLiteral("The configuration server 127.0.0.1:1 refused the connection.")},
        {"an error status", FakeAnswer{.status = 500, .body = {}}, QStringLiteral("http-status"),
         QStringLiteral("answered 500 (Internal Server Error): the server failed to give the document.")},
        {"a malformed document", FakeAnswer{.status = 200, .body = "{"}, QStringLiteral("invalid-snapshot"),
         QStringLiteral("The configuration document was refused.")},
    };
    for (const auto& c : cases) {
        ManagedDevice device;
        ASSERT_TRUE(device.server);
        QJsonObject managed = device.viewerDictionary();
        if (c.answer)
            device.server->setFallback(*c.answer);
        else
            managed.insert(QStringLiteral("ConfigurationURL"), QStringLiteral("https://127.0.0.1:1/config.json"));
        device.writeManaged(managed);
        device.controller->start();
        ASSERT_TRUE(device.runCycles(1)) << c.name;
        EXPECT_EQ(device.controller->lastResult(), c.code) << c.name;
        ManagedStatusView status(*device.controller);
        EXPECT_EQ(status.message(), QString()) << c.name << ": no word of a group the room could not match yet";
        const QString shown = status.details().last();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Last status: "))) << c.name;
        EXPECT_TRUE(shown.contains(c.says)) << c.name << ": " << shown.toStdString();
        EXPECT_FALSE(shown.contains(c.code)) << c.name << ": " << shown.toStdString();
    }
}

// A server that accepts and never answers keeps the fetch waiting: the page says one is under way,
// and then what happened.
TEST(ManagedViewer, TheStatusScreenSaysAFetchIsUnderWay)
{
    ManagedDevice device;
    ASSERT_TRUE(device.server);
    device.idleTimeout = std::chrono::milliseconds(1500);
    device.server->setFallback(FakeAnswer{.stall = true});
    device.writeManaged(device.viewerDictionary());
    ManagedStatusView status(*device.controller);
    QObject::connect(device.controller.get(), &ManagedConfigurationController::changed, &status, &ManagedStatusView::update);
    status.resize(640, 400);
    status.show();
    QCoreApplication::processEvents();
    const QRect retryPlace = status.retryButton()->geometry();
    device.controller->start();
    const QString fetching = QStringLiteral("Fetching the configuration from https://127.0.0.1:%1\u2026").arg(device.server->port());
    ASSERT_TRUE(waitUntil([&] { return status.progress() == fetching; })) << status.progress().toStdString();
    EXPECT_EQ(status.title(), QStringLiteral("Lobby"));
    // One fetch at a time: Retry is off while it waits (kept focused when it has the focus), and a
    // press then opens no other connection.
    ASSERT_TRUE(waitUntil([&] { return device.server->requests().size() == 1; }));
    EXPECT_TRUE(!status.retryButton()->isEnabled() || isOffKeepingFocus(status.retryButton()));
    QCoreApplication::processEvents();
    EXPECT_EQ(status.retryButton()->geometry(), retryPlace) << "the line of the fetch moved Retry under the pointer";
    for (int press = 0; press < 3; ++press) {
        device.controller->retry();
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(device.runCycles(1));
    EXPECT_EQ(device.server->requests().size(), 1);
    EXPECT_EQ(status.progress(), QString());
    EXPECT_TRUE(status.details().last().contains(QStringLiteral("accepted the connection but sent no answer")))
        << status.details().last().toStdString();
}

// A running display given a managed file it refuses plays on with the configuration it had, and
// says over the picture that the new file was refused and why; a good file takes the notice away.
TEST(ManagedViewer, ARunningDisplayKeepsPlayingAndSaysItRefusedTheNewFile)
{
    ManagedDevice device;
    ASSERT_TRUE(device.server);
    device.server->setFallback(FakeAnswer{
        .status = 200,
        .body = document({{"camera.records.v1", json(QJsonArray{rtspCamera(kCameraA, QStringLiteral("rtsp://127.0.0.1:9/a"))})},
                          {"camera.groups.v1", json(QJsonArray{group(kGroupA, "Lobby", {kCameraA})})}})});
    const QJsonObject good = device.viewerDictionary();
    device.writeManaged(good);
    Catalogs catalogs(device);
    connectCatalogs(device, catalogs);
    ManagedViewerView viewer(*device.controller, catalogs.groups, catalogs.cameras, &catalogs.systems);
    viewer.resize(800, 450);
    viewer.show();
    device.controller->start();
    ASSERT_TRUE(device.runCycles(1));
    ASSERT_TRUE(groupView(viewer)) << viewer.statusView()->details().join(", ").toStdString();
    QPointer<QWidget> mosaic = viewer.mosaic();
    const auto identity = viewer.playbackID();
    EXPECT_EQ(viewer.refusalNotice(), QString());

    const auto withKey = [&](const char* key, const QJsonValue& value) {
        QJsonObject file = good;
        file.insert(QLatin1String(key), value);
        return QJsonDocument(file).toJson();
    };
    const struct {
        const char* name;
        QByteArray file;
        QString says;
    } cases[] = {
        {"a serial with a hyphen", withKey("SerialNumber", "S8-0001"), QStringLiteral("\"SerialNumber\"")},
        {"an empty serial", withKey("SerialNumber", ""), QStringLiteral("\"SerialNumber\"")},
        {"a serial of 33 letters", withKey("SerialNumber", QString(33, u'A')), QStringLiteral("\"SerialNumber\"")},
        {"an unsubstituted serial", withKey("SerialNumber", "$SERIALNUMBER"), QStringLiteral("\"SerialNumber\"")},
        {"an unsubstituted room", withKey("Room", "$ROOM"), QStringLiteral("\"Room\"")},
        {"not JSON", QByteArrayLiteral("Room = Lobby\n"), QStringLiteral("JSON")},
        {"a switch as text", withKey("AudioEnabled", "true"), QStringLiteral("\"AudioEnabled\"")},
    };
    int cycles = device.controller->completedCycles();
    const auto refreshWith = [&](const QByteArray& bytes) {
        QFile file(device.managedFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        device.controller->scheduleRefresh(true, false);
        ASSERT_TRUE(device.runCycles(++cycles));
    };
    for (const auto& c : cases) {
        refreshWith(c.file);
        EXPECT_EQ(viewer.mosaic(), mosaic.data()) << c.name << ": the same mosaic plays on";
        EXPECT_EQ(viewer.playbackID(), identity) << c.name;
        // The refusal's own sentence, which names the key, then that the display plays on.
        const QString notice = viewer.refusalNotice();
        ASSERT_TRUE(device.controller->refusal()) << c.name;
        EXPECT_EQ(notice, device.controller->refusal()->sentence(device.managedFile)
                              + QStringLiteral(" This display plays on with the last configuration it accepted."))
            << c.name;
        EXPECT_TRUE(notice.contains(c.says)) << c.name << ": " << notice.toStdString();
        EXPECT_TRUE(viewer.findChild<QWidget*>(QStringLiteral("managedRefusalNotice"))->isVisible()) << c.name;

        refreshWith(QJsonDocument(good).toJson());
        EXPECT_EQ(viewer.refusalNotice(), QString()) << c.name << ": a good file takes the notice away";
        EXPECT_EQ(viewer.mosaic(), mosaic.data()) << c.name;
    }
}

// On the room display the group's layout is the organization's: Group Scale, Reset Layout and a
// tile's scale are shown off, with the reason, and not offered as if they worked.
TEST(ManagedViewer, TheManagedGroupsLayoutControlsAreOffWithTheReason)
{
    ManagedDevice device;
    ASSERT_TRUE(device.server);
    device.server->setFallback(FakeAnswer{
        .status = 200,
        .body = document({{"camera.records.v1", json(QJsonArray{rtspCamera(kCameraA, QStringLiteral("rtsp://127.0.0.1:9/a"))})},
                          {"camera.groups.v1", json(QJsonArray{group(kGroupA, "Lobby", {kCameraA})})}})});
    device.writeManaged(device.viewerDictionary());
    Catalogs catalogs(device);
    connectCatalogs(device, catalogs);
    ManagedViewerView viewer(*device.controller, catalogs.groups, catalogs.cameras, &catalogs.systems);
    viewer.resize(800, 450);
    viewer.show();
    device.controller->start();
    ASSERT_TRUE(device.runCycles(1));
    CameraGroupPlaybackView* mosaic = groupView(viewer);
    ASSERT_TRUE(mosaic) << viewer.statusView()->details().join(", ").toStdString();

    const QString reason = QStringLiteral("This computer's organization manages this group, so its layout is set there.");
    QMenu* menu = mosaic->groupOptionsMenu();
    auto* scales = menu->findChild<QMenu*>(QStringLiteral("groupScaleMenu"));
    auto* reset = menu->findChild<QAction*>(QStringLiteral("resetLayoutAction"));
    auto* why = menu->findChild<QLabel*>(QStringLiteral("groupLayoutLockedReason"));
    ASSERT_TRUE(scales && reset && why);
    EXPECT_FALSE(scales->menuAction()->isEnabled());
    EXPECT_EQ(scales->menuAction()->toolTip(), reason);
    EXPECT_FALSE(reset->isEnabled());
    EXPECT_EQ(reset->toolTip(), reason);
    EXPECT_EQ(why->text(), reason);

    const QUuid entryID = QUuid::fromString("33333333-" + kGroupA.right(4) + "-4333-8333-" + kCameraA.right(12));
    mosaic->setSelectedEntryID(entryID);
    ASSERT_TRUE(mosaic->controlPanel());
    auto* slider = mosaic->controlPanel()->findChild<QSlider*>(QStringLiteral("scaleSlider"));
    ASSERT_TRUE(slider);
    EXPECT_FALSE(slider->isEnabled());
    EXPECT_EQ(slider->toolTip(), reason);
    auto* note = mosaic->controlPanel()->findChild<QLabel*>(QStringLiteral("managedNote"));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->text().contains(reason)) << note->text().toStdString();
}
