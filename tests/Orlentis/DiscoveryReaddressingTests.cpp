#include "Orlentis/OrlentisApp.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraPersistence/UniFiProtectSystemCatalog.h"
#include "CameraProtect/UniFiProtectConsoleAddressUpdater.h"
#include "CameraProtect/UniFiProtectDiscoveryStore.h"
#include "Platform/DefaultsDatabase.h"
#include "Support/TestEnvironment.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

const QByteArray kPinnedLeaf = QByteArrayLiteral("pinned leaf");

// ONVIF discovery that has seen the door camera at a new address.
class SeenOnvifDiscovery : public DiscoveryService {
public:
    QList<CameraDeviceObservation> discoveredCameras() const override { return cameras; }
    QList<CameraDeviceObservation> cameras;
};

// Protect discovery over a store whose daemon the test plays.
class PlayedUniFiDiscovery : public DiscoveryService {
public:
    PlayedUniFiDiscovery() : store(UniFiProtectDiscoveryStore::Options{.scanner = {}, .useAvahi = false}) {}
    UniFiProtectDiscoveryStore* uniFiProtectStore() override { return &store; }
    UniFiProtectDiscoveryStore store;
};

CameraDeviceIdentity doorIdentity()
{
    return CameraDeviceIdentity::make(std::nullopt, "Maker", std::nullopt, std::nullopt, "SN-1", std::nullopt, {});
}

} // namespace

// The library's refresh asks discovery again and moves stored ONVIF cameras and Protect consoles
// to where it finds them by identity; a console only on its pinned certificate.
TEST(DiscoveryReaddressingTests, RefreshMovesCamerasAndConsolesFoundByIdentity)
{
    auto store = std::make_shared<OfflineDefaultsStore>(*DefaultsDatabase::open(test::temporaryHome() + QStringLiteral("/defaults.sqlite")));
    auto pins = std::make_shared<UniFiProtectCertificatePins>(store);
    SeenOnvifDiscovery* onvif = nullptr;
    PlayedUniFiDiscovery* uniFi = nullptr;
    QStringList fetched;
    ShellServices services;
    services.makeOnvifDiscovery = [&onvif] {
        auto made = std::make_unique<SeenOnvifDiscovery>();
        // ONVIF discovery has seen the door camera elsewhere.
        made->cameras = {{QStringLiteral("http://192.168.1.20/onvif/device_service"), doorIdentity()}};
        onvif = made.get();
        return made;
    };
    services.makeUniFiDiscovery = [&uniFi] {
        auto made = std::make_unique<PlayedUniFiDiscovery>();
        uniFi = made.get();
        return made;
    };
    services.makeUniFiAddressUpdater = [&pins, &fetched] {
        return std::make_unique<UniFiProtectConsoleAddressUpdater>(pins, [&fetched](QString host, std::int64_t) -> QCoro::Task<std::optional<QByteArray>> {
            fetched.append(host);
            co_return host == QStringLiteral("192.168.1.11") ? kPinnedLeaf : QByteArrayLiteral("another leaf");
        });
    };
    OrlentisApp::Environment environment;
    environment.store = store;
    environment.deviceIdentifier = [](const QString&) { return QStringLiteral("DEVICE-ID"); };
    environment.configureLogging = [] {};
    OrlentisApp app(std::move(services), std::move(environment));

    CameraRecord door;
    door.id = QUuid::createUuid();
    door.name = QStringLiteral("Door");
    door.kind = CameraConnectionKind::onvif;
    door.endpoint = QStringLiteral("http://192.168.1.10/onvif/device_service");
    door.deviceIdentity = doorIdentity();
    auto cameraWritten = app.cameraCatalog().upsert(door);
    ASSERT_TRUE(test::waitUntil([&] { return cameraWritten.isFinished(); }));
    const auto console = [](const char* id, const char* host, const char* hardwareID) {
        UniFiProtectSystemRecord record;
        record.id = QUuid(QString::fromLatin1(id));
        record.name = QStringLiteral("Console");
        record.host = QString::fromLatin1(host);
        record.apiKey = QStringLiteral("key");
        UniFiProtectSystemIdentity identity;
        identity.hardwareID = QString::fromLatin1(hardwareID);
        record.identity = identity;
        return record;
    };
    const auto home = console("{11111111-1111-4111-8111-111111111111}", "192.168.1.10", "HW-HOME");
    const auto shop = console("{22222222-2222-4222-8222-222222222222}", "192.168.1.20", "HW-SHOP");
    for (const auto& record : {home, shop}) {
        auto written = app.uniFiSystemCatalog().upsert(record);
        ASSERT_TRUE(test::waitUntil([&] { return written.isFinished(); }));
    }
    // Pins as the first connections left them.
    store->setSynchronously(std::optional<QString>(QString::fromLatin1(kPinnedLeaf.toBase64())),
                            OfflineDefaultsKey<std::optional<QString>>(QStringLiteral("protect.certificate.v1.192.168.1.10:443"), std::nullopt));
    store->setSynchronously(std::optional<QString>(QString::fromLatin1(kPinnedLeaf.toBase64())),
                            OfflineDefaultsKey<std::optional<QString>>(QStringLiteral("protect.certificate.v1.192.168.1.20:443"), std::nullopt));

    bool refreshed = false;
    [](OrlentisApp& app, bool& done) -> QCoro::Task<> {
        co_await app.refreshLibrary();
        done = true;
    }(app, refreshed);
    ASSERT_TRUE(test::waitUntil([&] { return refreshed; }, 20000));
    ASSERT_TRUE(onvif && uniFi);

    // What ONVIF discovery already knew re-addressed the door camera.
    ASSERT_TRUE(test::waitUntil([&] {
        return !app.cameraCatalog().cameras().isEmpty()
               && app.cameraCatalog().cameras().first().endpoint == QStringLiteral("http://192.168.1.20/onvif/device_service");
    }, 10000));

    // Both consoles appear elsewhere: only the one presenting its pinned leaf moves.
    const auto resolve = [&](const char* name, const char* address, const char* hardwareID) {
        UniFiProtectDiscoveryStore::ResolvedService service;
        service.name = QString::fromLatin1(name);
        service.address = QString::fromLatin1(address);
        service.addressIsIPv4 = true;
        service.port = 443;
        service.txt.insert("hardwareId", hardwareID);
        uniFi->store.serviceResolved({1, 0, service.name, QStringLiteral("_uum._tcp"), QStringLiteral("local")}, service);
    };
    resolve("Home", "192.168.1.11", "HW-HOME");
    resolve("Shop", "192.168.1.21", "HW-SHOP");
    const auto hostOf = [&](const QUuid& id) {
        for (const auto& record : app.uniFiSystemCatalog().systems()) {
            if (record.id == id)
                return record.host;
        }
        return QString();
    };
    ASSERT_TRUE(test::waitUntil([&] { return hostOf(home.id) == QStringLiteral("192.168.1.11"); }, 10000));
    ASSERT_TRUE(test::waitUntil([&] { return fetched.contains(QStringLiteral("192.168.1.21")); }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(hostOf(shop.id), QStringLiteral("192.168.1.20"));
}
