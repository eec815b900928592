// An offer pushed over loopback to the real application reaches its main window as the
// replace alert, and Replace applies the sender's configuration.
#include "Orlentis/CameraHomeView.h"
#include "Orlentis/OrlentisScenes.h"
#include "OrlentisLANSync/LANSyncShellService.h"
#include "OrlentisMenuBar/MenuBarPreferences.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraPersistence/SpaceRegistry.h"
#include "Platform/DefaultsDatabase.h"
#include "RecordedApp.h"
#include "Support/TestEnvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include <qcoro/qcorofuture.h>

#include <gtest/gtest.h>

using namespace orlentis;
using test::rtspCamera;
using namespace orlentis::test;

namespace {

QMessageBox* offerAlert()
{
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->objectName() == u"offer-alert" && box->isVisible())
            return box;
    }
    return nullptr;
}

class LANSyncOfferAlertTest : public ::testing::Test {
protected:
private:
    NoSystemBus m_noSystemBus; // the browser talks to no Avahi daemon of this machine
};

} // namespace

TEST_F(LANSyncOfferAlertTest, APushedOfferShowsTheReplaceAlertAndReplaceAppliesIt)
{
    LANSyncCoordinator::Environment receiving;
    receiving.listenAddress = QHostAddress::LocalHost;
    receiving.advertises = false;
    receiving.hardwareModel = [] { return QStringLiteral("ThinkStation P3"); };
    receiving.deviceName = [](const QString&) { return QStringLiteral("Front Desk"); };
    auto service = std::make_unique<LANSyncShellService>(receiving);
    LANSyncShellService* lanSync = service.get();
    RecordedApp recorded([](const QString&) { return QStringLiteral("RECEIVER-ID"); }, std::move(service));
    OrlentisScenes scenes(*recorded.app);
    scenes.launch();
    ASSERT_TRUE(lanSync->coordinator());
    LANSyncCoordinator& receiver = *lanSync->coordinator();
    ASSERT_TRUE(waitUntil([&] { return receiver.receiver().port().has_value(); }))
        << "the launched application listens for offers";

    // The tray shows one of this device's cameras; the received configuration does not have it.
    const CameraRecord porch = rtspCamera(QStringLiteral("Porch"));
    auto kept = recorded.app->cameraCatalog().upsert(porch);
    ASSERT_TRUE(waitUntil([&] { return kept.isFinished(); }));
    recorded.app->menuBarPreferences().setCamera(porch.id, true);

    // The sending device: its own store, Space and catalog.
    auto store = std::make_shared<OfflineDefaultsStore>(
        *DefaultsDatabase::open(temporaryHome() + QStringLiteral("/sender.sqlite")));
    SpaceRegistry registry(store, QStringLiteral("SENDER-ID"), std::nullopt);
    CameraCatalog cameras(registry.activeStore(), nullptr);
    auto added = cameras.upsert(rtspCamera(QStringLiteral("Drive")));
    ASSERT_TRUE(waitUntil([&] { return added.isFinished(); }));
    LANSyncCoordinator::Environment sendingEnvironment;
    sendingEnvironment.listenAddress = QHostAddress::LocalHost;
    sendingEnvironment.advertises = false;
    sendingEnvironment.hardwareModel = [] { return QStringLiteral("ThinkPad X1"); };
    sendingEnvironment.deviceName = [](const QString&) { return QStringLiteral("Back Office"); };
    LANSyncCoordinator sender(registry, cameras, QStringLiteral("SENDER-ID"),
                              [&cameras]() -> QCoro::Task<void> { co_await cameras.load(); }, sendingEnvironment);

    LANSyncPeer peer;
    peer.id = receiver.device().id;
    peer.name = QStringLiteral("Front Desk");
    peer.endpoint = {QStringLiteral("127.0.0.1"), *receiver.receiver().port()};
    sender.push(peer);

    ASSERT_TRUE(waitUntil([&] { return offerAlert() != nullptr; }, 20000)) << "the main window shows the offer";
    QMessageBox* alert = offerAlert();
    EXPECT_EQ(alert->text(), QStringLiteral("Replace This Device's Configuration?"));
    EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("Back Office")));

    ASSERT_TRUE(waitUntil([&] { return sender.pusher().phase().kind == LANSyncPusher::Phase::Kind::confirming; },
                          20000));
    sender.pusher().confirmCode();
    QAbstractButton* replace = nullptr;
    for (QAbstractButton* button : alert->buttons()) {
        if (button->text() == u"Replace")
            replace = button;
    }
    ASSERT_TRUE(replace);
    replace->click();
    ASSERT_TRUE(waitUntil([&] { return sender.pusher().phase().kind == LANSyncPusher::Phase::Kind::finished; },
                          20000));
    EXPECT_EQ(sender.pusher().phase().outcome, LANSyncOutcome::accepted);
    ASSERT_TRUE(waitUntil([&] { return recorded.app->cameraCatalog().cameras().size() == 1; }, 20000));
    EXPECT_EQ(recorded.app->cameraCatalog().cameras().front().name, QStringLiteral("Drive"));
    EXPECT_TRUE(recorded.app->menuBarPreferences().cameraIDs().isEmpty()) << "the tray forgets the removed camera";
}

// Two computers called the same: the offer says which one it is, since "Front Desk wants to
// replace…" on a computer called Front Desk reads as itself.
TEST_F(LANSyncOfferAlertTest, AnOfferFromADeviceOfThisDevicesNameSaysWhichOneItIs)
{
    LANSyncCoordinator::Environment receiving;
    receiving.listenAddress = QHostAddress::LocalHost;
    receiving.advertises = false;
    receiving.hardwareModel = [] { return QStringLiteral("ThinkStation P3"); };
    receiving.deviceName = [](const QString&) { return QStringLiteral("Front Desk"); };
    auto service = std::make_unique<LANSyncShellService>(receiving);
    LANSyncShellService* lanSync = service.get();
    RecordedApp recorded([](const QString&) { return QStringLiteral("RECEIVER-ID"); }, std::move(service));
    OrlentisScenes scenes(*recorded.app);
    scenes.launch();
    ASSERT_TRUE(lanSync->coordinator());
    LANSyncCoordinator& receiver = *lanSync->coordinator();
    ASSERT_TRUE(waitUntil([&] { return receiver.receiver().port().has_value(); }));

    auto store = std::make_shared<OfflineDefaultsStore>(
        *DefaultsDatabase::open(temporaryHome() + QStringLiteral("/namesake.sqlite")));
    SpaceRegistry registry(store, QStringLiteral("NAMESAKE-ID"), std::nullopt);
    CameraCatalog cameras(registry.activeStore(), nullptr);
    LANSyncCoordinator::Environment sendingEnvironment;
    sendingEnvironment.listenAddress = QHostAddress::LocalHost;
    sendingEnvironment.advertises = false;
    sendingEnvironment.hardwareModel = [] { return QStringLiteral("ThinkPad X1"); };
    sendingEnvironment.deviceName = [](const QString&) { return QStringLiteral("Front Desk"); };
    LANSyncCoordinator sender(registry, cameras, QStringLiteral("NAMESAKE-ID"),
                              [&cameras]() -> QCoro::Task<void> { co_await cameras.load(); }, sendingEnvironment);
    LANSyncPeer peer;
    peer.id = receiver.device().id;
    peer.name = QStringLiteral("Front Desk");
    peer.endpoint = {QStringLiteral("127.0.0.1"), *receiver.receiver().port()};
    sender.push(peer);

    ASSERT_TRUE(waitUntil([&] { return offerAlert() != nullptr; }, 20000)) << "the main window shows the offer";
    const QString shortID = sender.device().id.left(6).toUpper();
    EXPECT_TRUE(offerAlert()->informativeText().startsWith(QStringLiteral("Front Desk \u00B7 %1 (").arg(shortID)))
        << offerAlert()->informativeText().toStdString();
    for (QAbstractButton* button : offerAlert()->buttons()) {
        if (button->text() == u"Decline")
            button->click();
    }
    EXPECT_TRUE(waitUntil([&] { return sender.pusher().phase().kind == LANSyncPusher::Phase::Kind::finished; }, 20000));
}
