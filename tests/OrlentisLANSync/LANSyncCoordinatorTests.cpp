#include "OrlentisLANSync/LANSyncCoordinator.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "CameraPersistence/LibraryKeys.h"
#include "CameraPersistence/ManagedSpaceWriteLock.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraPersistence/SpaceRegistry.h"
#include "Platform/DefaultsDatabase.h"
#include "Support/LogCapture.h"
#include "Support/ScriptedGate.h"
#include "Support/TestEnvironment.h"

#include <QFuture>

#include <qcoro/qcorofuture.h>

#include <gtest/gtest.h>

using namespace orlentis;
using test::rtspCamera;
using namespace orlentis::test;
using namespace std::chrono_literals;

namespace {

template <typename T>
T finished(const QFuture<T>& future)
{
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

template <typename T>
QCoro::Task<void> keep(QCoro::Task<T> task, std::optional<T>* out)
{
    out->emplace(co_await std::move(task));
}

QCoro::Task<void> keepVoid(QCoro::Task<void> task, bool* done)
{
    co_await std::move(task);
    *done = true;
}

QStringList names(const QList<CameraRecord>& cameras)
{
    QStringList list;
    for (const auto& record : cameras)
        list.append(record.name);
    return list;
}

// One device: its own database, Space registry, camera catalog and coordinator.
struct Device {
    std::shared_ptr<OfflineDefaultsStore> store;
    std::unique_ptr<SpaceRegistry> registry;
    std::unique_ptr<CameraCatalog> cameras;
    std::shared_ptr<ManualLANSyncScheduler> scheduler = std::make_shared<ManualLANSyncScheduler>();
    std::unique_ptr<LANSyncCoordinator> coordinator;
    Gate* gate = nullptr; // holds every reload while set and closed
    int reloads = 0;
    int shown = 0;

    explicit Device(const QString& name, std::optional<QString> identifier = QStringLiteral("DEVICE-ID"))
    {
        store = std::make_shared<OfflineDefaultsStore>(
            *DefaultsDatabase::open(temporaryHome() + QLatin1Char('/') + name + QStringLiteral(".sqlite")));
        registry = std::make_unique<SpaceRegistry>(store, identifier, std::nullopt);
        cameras = std::make_unique<CameraCatalog>(registry->activeStore(), nullptr);
        LANSyncCoordinator::Environment environment;
        environment.scheduler = scheduler;
        environment.listenAddress = QHostAddress::LocalHost;
        environment.advertises = false;
        environment.hardwareModel = [] { return QStringLiteral("ThinkStation P3"); };
        environment.deviceName = [name](const QString&) { return name; };
        environment.showLibraryWindow = [this] { ++shown; };
        coordinator = std::make_unique<LANSyncCoordinator>(
            *registry, *cameras, identifier, [this]() -> QCoro::Task<void> {
                ++reloads;
                if (gate)
                    co_await gate->wait();
                auto load = cameras->load();
                co_await load;
            },
            environment);
    }

    void add(const CameraRecord& record) { ASSERT_TRUE(finished(cameras->upsert(record))); }

    SpaceConfigurationSnapshot capture() const
    {
        auto snapshot = SpaceConfigurationSnapshot::capture(registry->activeStore(), registry->activeSpace()->displayName);
        EXPECT_TRUE(snapshot);
        return snapshot.value_or(SpaceConfigurationSnapshot{});
    }

    LANSyncDevice asSender() const { return coordinator->device(); }

    std::optional<std::expected<void, nimbra::ErrorInfo>> apply(const SpaceConfigurationSnapshot& snapshot,
                                                                const QString& senderName)
    {
        LANSyncDevice sender = asSender();
        sender.name = senderName;
        std::optional<std::expected<void, nimbra::ErrorInfo>> result;
        keep(LANSyncCoordinator::applyReceived(coordinator.get(), snapshot, sender), &result);
        waitUntil([&] { return result.has_value(); }, 20000);
        return result;
    }

    void restore()
    {
        bool done = false;
        keepVoid(coordinator->restorePrevious(), &done);
        EXPECT_TRUE(waitUntil([&] { return done; }, 20000));
    }
};

class LANSyncCoordinatorTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        ManagedSpaceWriteLock::engage(std::nullopt);
    }

private:
    NoSystemBus m_noSystemBus; // the browser talks to no Avahi daemon of this machine
};

} // namespace

TEST_F(LANSyncCoordinatorTest, DescribesThisDevice)
{
    Device device(QStringLiteral("Studio PC"));
    const LANSyncDevice& self = device.coordinator->device();
    EXPECT_EQ(self.id, QStringLiteral("f749485bf4bece77")); // sha256sum of "DEVICE-ID", first 8 bytes
    EXPECT_EQ(self.name, QStringLiteral("Studio PC"));
    EXPECT_EQ(self.model, QStringLiteral("ThinkStation P3"));
    EXPECT_EQ(self.platform, QStringLiteral("Linux"));
    EXPECT_FALSE(self.appVersion.isEmpty());
    EXPECT_EQ(device.coordinator->browser().selfID(), self.id);
    EXPECT_EQ(device.coordinator->receiver().device(), self);
    ASSERT_TRUE(device.coordinator->fingerprint());
    EXPECT_EQ(device.coordinator->receiver().configuration(), device.coordinator->fingerprint()->token());

    Device anonymous(QStringLiteral("Other"), std::nullopt);
    Device anonymousAgain(QStringLiteral("Again"), std::nullopt);
    EXPECT_NE(anonymous.coordinator->device().id, anonymousAgain.coordinator->device().id);
    EXPECT_EQ(anonymous.coordinator->device().id.size(), 16);
}

TEST_F(LANSyncCoordinatorTest, AcceptedConfigurationReplacesAndTwoRestoresSwitchBack)
{
    Device receiving(QStringLiteral("Front Desk"));
    const CameraRecord porch = rtspCamera(QStringLiteral("Porch"));
    receiving.add(porch);
    ASSERT_TRUE(receiving.store->setSynchronously(0.25, LibraryKeys::audioVolume(porch.id)));
    ASSERT_TRUE(receiving.store->setSynchronously(true, LibraryKeys::ptzEnabled(porch.id)));
    const SpaceConfigurationSnapshot original = receiving.capture();

    Device sending(QStringLiteral("Back Office"), QStringLiteral("SENDER-ID"));
    sending.add(rtspCamera(QStringLiteral("Drive")));
    sending.add(rtspCamera(QStringLiteral("Gate")));
    SpaceConfigurationSnapshot offered = sending.capture();
    offered.spaceName = QStringLiteral("  Office \n");

    LogCapture log(QStringLiteral("LANSync"));
    const auto applied = receiving.apply(offered, QStringLiteral("Back Office"));
    ASSERT_TRUE(applied && *applied);

    LANSyncCoordinator& coordinator = *receiving.coordinator;
    EXPECT_EQ(names(receiving.cameras->cameras()), (QStringList{QStringLiteral("Drive"), QStringLiteral("Gate")}));
    EXPECT_EQ(receiving.registry->activeSpace()->displayName, QStringLiteral("Office"));
    EXPECT_FALSE(receiving.store->hasValue(LibraryKeys::audioVolume(porch.id)));
    EXPECT_FALSE(receiving.store->hasValue(LibraryKeys::ptzEnabled(porch.id)));
    ASSERT_TRUE(coordinator.previous());
    EXPECT_EQ(coordinator.previous()->replacedBy, QStringLiteral("Back Office"));
    EXPECT_EQ(coordinator.previous()->snapshot.entries, original.entries);
    EXPECT_TRUE(coordinator.canRestore());
    ASSERT_TRUE(coordinator.origin());
    EXPECT_EQ(coordinator.origin()->senderName, QStringLiteral("Back Office"));
    EXPECT_EQ(coordinator.origin()->fingerprint, SpaceConfigurationFingerprint(offered).token());
    EXPECT_EQ(coordinator.changedSinceReceived(), false);
    EXPECT_EQ(coordinator.fingerprint(), SpaceConfigurationFingerprint(offered));
    EXPECT_EQ(coordinator.receiver().configuration(), SpaceConfigurationFingerprint(offered).token());
    EXPECT_EQ(log.containing(QStringLiteral("LAN Sync replaced the configuration from Back Office: ")).size(), 1);
    EXPECT_EQ(log.containing(QStringLiteral("; 1 camera(s) forgotten")).size(), 1);

    // The first restore brings back what was here; the second the received configuration.
    const auto origin = coordinator.storedOrigin();
    receiving.restore();
    EXPECT_EQ(receiving.capture().entries, original.entries);
    EXPECT_EQ(names(receiving.cameras->cameras()), QStringList{QStringLiteral("Porch")});
    EXPECT_EQ(coordinator.previous()->replacedBy, LANSyncCoordinator::kRestoreSender);
    EXPECT_EQ(coordinator.storedOrigin(), origin);
    EXPECT_EQ(coordinator.changedSinceReceived(), true);
    EXPECT_EQ(coordinator.lastError(), std::nullopt);
    receiving.restore();
    EXPECT_EQ(receiving.capture().entries, offered.entries);
    EXPECT_EQ(coordinator.changedSinceReceived(), false);
}

TEST_F(LANSyncCoordinatorTest, RefusedSnapshotsChangeNothing)
{
    Device receiving(QStringLiteral("Front Desk"));
    receiving.add(rtspCamera(QStringLiteral("Porch")));
    const SpaceConfigurationSnapshot before = receiving.capture();
    SpaceConfigurationSnapshot newer = before;
    newer.formatVersion = 99;
    const auto invalid = receiving.apply(newer, QStringLiteral("Back Office"));
    ASSERT_TRUE(invalid);
    EXPECT_FALSE(*invalid);

    // The managed write lock refuses the replacement before anything changes.
    ManagedSpaceWriteLock::engage(receiving.registry->activeSpaceID());
    SpaceConfigurationSnapshot other = before;
    other.entries.clear();
    const auto locked = receiving.apply(other, QStringLiteral("Back Office"));
    ASSERT_TRUE(locked);
    ASSERT_FALSE(*locked);
    EXPECT_EQ(locked->error().localizedDescription, StoreError::managedSpaceReadOnly().errorInfo().localizedDescription);

    EXPECT_EQ(receiving.reloads, 0);
    EXPECT_EQ(receiving.capture().entries, before.entries);
    EXPECT_FALSE(receiving.coordinator->previous());
    EXPECT_FALSE(receiving.coordinator->storedOrigin());

    // Nothing to restore: nothing happens.
    receiving.restore();
    EXPECT_EQ(receiving.reloads, 0);
    EXPECT_EQ(receiving.coordinator->lastError(), std::nullopt);
}

TEST_F(LANSyncCoordinatorTest, ReplacementsRunOneAtATime)
{
    Device receiving(QStringLiteral("Front Desk"));
    receiving.add(rtspCamera(QStringLiteral("Porch")));
    const SpaceConfigurationSnapshot original = receiving.capture();
    Device first(QStringLiteral("Desk A"), QStringLiteral("A"));
    first.add(rtspCamera(QStringLiteral("Cam A")));
    Device second(QStringLiteral("Desk B"), QStringLiteral("B"));
    second.add(rtspCamera(QStringLiteral("Cam B")));
    const SpaceConfigurationSnapshot offerA = first.capture();
    const SpaceConfigurationSnapshot offerB = second.capture();

    Gate gate;
    receiving.gate = &gate;
    LANSyncDevice senderA = first.asSender();
    LANSyncDevice senderB = second.asSender();
    std::optional<std::expected<void, nimbra::ErrorInfo>> resultA;
    std::optional<std::expected<void, nimbra::ErrorInfo>> resultB;
    bool restored = false;
    keep(LANSyncCoordinator::applyReceived(receiving.coordinator.get(), offerA, senderA), &resultA);
    ASSERT_TRUE(waitUntil([&] { return receiving.reloads == 1; }));
    // While the first waits for the catalogs, a second accept and a restore wait their turn.
    keep(LANSyncCoordinator::applyReceived(receiving.coordinator.get(), offerB, senderB), &resultB);
    keepVoid(receiving.coordinator->restorePrevious(), &restored);
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(receiving.reloads, 1);
    EXPECT_EQ(receiving.capture().entries, offerA.entries);
    EXPECT_FALSE(resultB);

    gate.open();
    ASSERT_TRUE(waitUntil([&] { return resultA && resultB && restored; }, 20000));
    EXPECT_TRUE(*resultA);
    EXPECT_TRUE(*resultB);
    EXPECT_EQ(receiving.reloads, 3);
    // A, then B (origin B), then the restore of the backup the person saw when asking for it:
    // the configuration from before A.
    EXPECT_EQ(receiving.capture().entries, original.entries);
    ASSERT_TRUE(receiving.coordinator->storedOrigin());
    EXPECT_EQ(receiving.coordinator->storedOrigin()->senderName, QStringLiteral("Desk B"));
    EXPECT_EQ(receiving.coordinator->storedOrigin()->fingerprint, SpaceConfigurationFingerprint(offerB).token());
    EXPECT_EQ(receiving.coordinator->previous()->replacedBy, LANSyncCoordinator::kRestoreSender);
    EXPECT_EQ(receiving.coordinator->previous()->snapshot.entries, offerB.entries);
}

TEST_F(LANSyncCoordinatorTest, FingerprintFollowsSettingsASecondAfterTheLastChange)
{
    Device device(QStringLiteral("Front Desk"));
    const auto before = device.coordinator->fingerprint();
    device.add(rtspCamera(QStringLiteral("Porch")));
    ASSERT_TRUE(waitUntil([&] { return device.scheduler->pendingCount() > 0; }));
    device.add(rtspCamera(QStringLiteral("Drive")));
    waitUntil([] { return false; }, 100);
    device.scheduler->advance(999ms);
    EXPECT_EQ(device.coordinator->fingerprint(), before);
    device.scheduler->advance(1ms);
    ASSERT_TRUE(device.coordinator->fingerprint());
    EXPECT_EQ(*device.coordinator->fingerprint(), SpaceConfigurationFingerprint(device.capture()));
    EXPECT_EQ(device.coordinator->receiver().configuration(), device.coordinator->fingerprint()->token());

    LANSyncPeer peer;
    peer.configuration = device.coordinator->fingerprint()->token();
    EXPECT_EQ(device.coordinator->hasSameConfiguration(peer), true);
    peer.configuration = before->token();
    EXPECT_EQ(device.coordinator->hasSameConfiguration(peer), false);
    peer.configuration = QStringLiteral("2.nonsense");
    EXPECT_EQ(device.coordinator->hasSameConfiguration(peer), std::nullopt);
    peer.configuration.reset();
    EXPECT_EQ(device.coordinator->hasSameConfiguration(peer), std::nullopt);
}

TEST_F(LANSyncCoordinatorTest, RunsOnlyWhereThePolicyAllows)
{
    Device device(QStringLiteral("Front Desk"));
    LANSyncCoordinator& coordinator = *device.coordinator;
    coordinator.updateRunning(true); // read-only hosted Space
    EXPECT_FALSE(coordinator.isRunning());
    coordinator.setBackgroundAllowsRunning(false);
    coordinator.updateRunning(false);
    EXPECT_FALSE(coordinator.isRunning());
    coordinator.setBackgroundAllowsRunning(true);
    coordinator.updateRunning(false);
    EXPECT_TRUE(coordinator.isRunning());
    EXPECT_TRUE(coordinator.receiver().isListening());
    EXPECT_TRUE(coordinator.browser().hasBrowser() || coordinator.browser().lastError());

    // The managed write lock on the active Space stops listening and browsing.
    coordinator.observeManagedLock([] { return false; });
    ManagedSpaceWriteLock::engage(device.registry->activeSpaceID());
    ASSERT_TRUE(waitUntil([&] { return !coordinator.isRunning(); }));
    EXPECT_FALSE(coordinator.receiver().isListening());
    EXPECT_FALSE(coordinator.browser().hasBrowser());
    ManagedSpaceWriteLock::engage(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return coordinator.isRunning(); }));
    EXPECT_TRUE(coordinator.receiver().isListening());
}

TEST_F(LANSyncCoordinatorTest, PushedConfigurationArrivesAfterBothConfirm)
{
    Device receiving(QStringLiteral("Front Desk"));
    receiving.add(rtspCamera(QStringLiteral("Porch")));
    Device sending(QStringLiteral("Back Office"), QStringLiteral("SENDER-ID"));
    sending.add(rtspCamera(QStringLiteral("Drive")));
    receiving.coordinator->updateRunning(false);
    ASSERT_TRUE(receiving.coordinator->receiver().port());

    LANSyncPeer peer;
    peer.id = receiving.coordinator->device().id;
    peer.name = QStringLiteral("Front Desk");
    peer.endpoint = {QStringLiteral("127.0.0.1"), *receiving.coordinator->receiver().port()};
    sending.coordinator->push(peer);
    LANSyncCoordinator& receiver = *receiving.coordinator;
    LANSyncPusher& pusher = sending.coordinator->pusher();
    ASSERT_TRUE(waitUntil([&] { return receiver.pendingOffer().has_value(); }, 20000));
    EXPECT_EQ(receiving.shown, 1);
    ASSERT_TRUE(waitUntil([&] { return pusher.phase().kind == LANSyncPusher::Phase::Kind::confirming; }, 20000));
    EXPECT_EQ(pusher.phase().code, receiver.pendingOffer()->verificationCode);
    EXPECT_EQ(receiver.pendingOffer()->sender.name, QStringLiteral("Back Office"));

    pusher.confirmCode();
    receiver.receiver().accept(receiver.pendingOffer()->id);
    ASSERT_TRUE(waitUntil([&] { return pusher.phase().kind == LANSyncPusher::Phase::Kind::finished; }, 20000));
    EXPECT_EQ(pusher.phase().outcome, LANSyncOutcome::accepted);
    EXPECT_FALSE(receiver.pendingOffer());
    EXPECT_EQ(names(receiving.cameras->cameras()), QStringList{QStringLiteral("Drive")});
    ASSERT_TRUE(receiver.origin());
    EXPECT_EQ(receiver.origin()->senderName, QStringLiteral("Back Office"));
    sending.coordinator->refreshFingerprint();
    LANSyncPeer sender;
    sender.configuration = sending.coordinator->fingerprint()->token();
    EXPECT_TRUE(receiver.hasSameConfiguration(sender));
}

// An offer from a device that calls itself what this one is called says which device it is.
TEST(LANSyncOfferSender, IsToldApartFromThisDeviceByItsListedNameOrShortIdentifier)
{
    LANSyncDevice sender;
    sender.id = QStringLiteral("3f2a91c0d4e5f607");
    LANSyncPeer listedAsSecond;
    listedAsSecond.id = sender.id;
    listedAsSecond.name = QStringLiteral("vm #2");
    LANSyncPeer someoneElse;
    someoneElse.id = QStringLiteral("0000000000000001");
    someoneElse.name = QStringLiteral("vm #3");
    const struct {
        const char* what;
        QString senderName;
        QList<LANSyncPeer> listed;
        QString shown;
    } cases[] = {
        {"another name is enough", QStringLiteral("Back Office"), {listedAsSecond}, QString()},
        {"the same name, listed by the network's number", QStringLiteral("vm"), {someoneElse, listedAsSecond},
         QStringLiteral("vm #2")},
        {"the same name, not listed", QStringLiteral("vm"), {someoneElse}, QStringLiteral("vm \u00B7 3F2A91")},
        {"the same name but for case and spaces", QStringLiteral(" VM "), {}, QStringLiteral("VM \u00B7 3F2A91")},
    };
    for (const auto& test : cases) {
        sender.name = test.senderName;
        EXPECT_EQ(LANSyncCoordinator::distinctSenderName(sender, QStringLiteral("vm"), test.listed), test.shown) << test.what;
    }
}
