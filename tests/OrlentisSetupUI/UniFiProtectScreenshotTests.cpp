#include "OrlentisSetupUI/UniFiProtectDiscoveryView.h"
#include "OrlentisSetupUI/UniFiProtectSystemEditorView.h"

#include "SetupScreenshots.h"
#include "UniFiProtectSetupTestSupport.h"

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

class UniFiProtectScreenshots : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!screenshotsWanted())
            GTEST_SKIP() << "set ORLENTIS_SETUP_SCREENSHOTS to a folder to write them";
    }

    UniFiProtectDiscoveryView* page(bool embedded, bool withSystems)
    {
        UniFiProtectDiscoveryModel::Inputs inputs;
        inputs.catalog = &catalogs.cameras;
        inputs.systemCatalog = &catalogs.systems;
        inputs.discovery = discovery.get();
        inputs.embedded = embedded;
        inputs.connections = protect.connections();
        auto* view = new UniFiProtectDiscoveryView(std::move(inputs));
        if (!withSystems)
            return view;
        view->model().pageAppeared();
        UniFiProtectCameraListState home;
        home.system = homeSystem;
        auto offline = protectCandidate(homeSystem, QStringLiteral("c2"), QStringLiteral("Driveway"), {protectChannel(0, true)});
        offline.camera.isConnected = false;
        auto notAdopted = protectCandidate(homeSystem, QStringLiteral("c3"), QStringLiteral("G4 Doorbell"), {});
        notAdopted.camera.isAdopted = false;
        home.cameras = QList{protectCandidate(homeSystem, QStringLiteral("c1"), QStringLiteral("<b>Front Porch</b>"),
                                              {protectChannel(0, true), protectChannel(1, true)}),
                             offline, notAdopted, protectCandidate(homeSystem, QStringLiteral("c4"), QStringLiteral("Garden"), {}),
                             protectCandidate(homeSystem, QStringLiteral("c5"), QStringLiteral("Side Gate"), {})};
        home.camerasAwaitingStreams.insert(QStringLiteral("c5"));
        home.isRefreshing = true;
        home.streamProgress = UniFiProtectStreamProgress{3, 5};
        UniFiProtectCameraListState office;
        office.system = officeSystem;
        office.error = QStringLiteral("UniFi Protect rejected the local account. Check the user name and password.");
        protect.lastFeed()->publish(home);
        protect.lastFeed()->publish(office);
        return view;
    }

    SetupCatalogs catalogs;
    std::unique_ptr<UniFiProtectDiscoveryStore> discovery = loopbackDiscoveryStore();
    ScriptedProtect protect;
    UniFiProtectSystemRecord homeSystem;
    UniFiProtectSystemRecord officeSystem;

    void addSystemsAndConsoles()
    {
        homeSystem = protectSystem(QStringLiteral("Home"), QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001"), QStringLiteral("key"));
        homeSystem.host = QStringLiteral("192.168.1.1");
        homeSystem = catalogs.stored(homeSystem);
        officeSystem = protectSystem(QStringLiteral("Office NVR"), QStringLiteral("bbbbbbbb-0000-4000-8000-000000000002"));
        officeSystem.host = QStringLiteral("10.20.0.4");
        officeSystem.port = 7443;
        officeSystem = catalogs.stored(officeSystem);
        const auto resolve = [&](int interface, const QString& name, const QString& address) {
            UniFiProtectDiscoveryStore::ResolvedService service;
            service.name = name;
            service.hostName = name + QStringLiteral(".local");
            service.address = address;
            service.addressIsIPv4 = true;
            service.port = 443;
            discovery->serviceResolved({interface, 0, name, QStringLiteral("_uum._tcp"), QStringLiteral("local")}, service);
        };
        resolve(1, QStringLiteral("Dream Machine Pro"), QStringLiteral("192.168.1.1"));
        resolve(2, QStringLiteral("Cloud Key Gen2+"), QStringLiteral("192.168.1.30"));
    }
};

TEST_F(UniFiProtectScreenshots, DiscoveryPage)
{
    addSystemsAndConsoles();
    writeScreenshots(QStringLiteral("unifi-discovery-sheet"), [this] { return page(false, true); }, QSize(640, 1500));
    writeScreenshots(QStringLiteral("unifi-discovery-embedded"), [this] { return page(true, true); }, QSize(640, 1500));
}

TEST_F(UniFiProtectScreenshots, EmptyDiscoveryPage)
{
    writeScreenshots(QStringLiteral("unifi-discovery-empty"), [this] { return page(false, false); }, QSize(620, 560));
}

TEST_F(UniFiProtectScreenshots, SystemEditor)
{
    writeScreenshots(QStringLiteral("unifi-system-editor-add"),
                     [this] { return new UniFiProtectSystemEditorView(&catalogs.systems, std::nullopt, std::nullopt, {}); },
                     QSize(520, 640));
    const auto console = DiscoveredUniFiProtectSystem::make(QStringLiteral("d1"), QStringLiteral("Dream Machine Pro"),
                                                            QStringLiteral("192.168.1.1"), 443, std::nullopt);
    writeScreenshots(QStringLiteral("unifi-system-editor-account"), [this, console] {
        auto* editor = new UniFiProtectSystemEditorView(&catalogs.systems, console, std::nullopt, {});
        editor->model().setUsername(QStringLiteral("viewer"));
        editor->model().setPassword(QStringLiteral("secret"));
        editor->model().setHost(QStringLiteral("192.168.1.1/protect"));
        editor->model().save();
        return editor;
    }, QSize(520, 640));
}

} // namespace
