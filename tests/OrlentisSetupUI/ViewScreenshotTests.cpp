#include "CameraNetwork/ScanPeers.h"
#include "CameraONVIF/OnvifDiscoveryService.h"
#include "CameraONVIF/OnvifDiscoveryStore.h"
#include "OrlentisSetupUI/OnvifDiscoveryView.h"
#include "OrlentisSetupUI/RhombusDiscoveryView.h"
#include "OrlentisSetupUI/RhombusOrganizationEditorView.h"
#include "OrlentisSetupUI/RtspNetworkScanView.h"
#include "RhombusTestService.h"
#include "SetupScreenshots.h"
#include "SetupTestSupport.h"

#include <QLineEdit>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

RhombusCameraCandidate shotCandidate(const RhombusOrganizationRecord& org, const QString& uuid, const QString& name,
                                     bool connected, bool stream, std::optional<QString> model, std::optional<QString> location)
{
    RhombusCameraState state;
    state.uuid = uuid;
    state.name = name;
    state.connectionStatus = connected ? QStringLiteral("GREEN") : QStringLiteral("RED");
    state.hwVariation = model;
    std::optional<RhombusRawStream> raw;
    if (stream) {
        RhombusRawStream value;
        value.deviceUuid = uuid;
        value.lanVideoUrl = QStringLiteral("https://10.0.0.9/live/") + uuid;
        raw = value;
    }
    return RhombusCameraCandidate::make(org, state, raw, location);
}

QCoro::Task<RhombusDiscoveryModel::CameraLists> scriptedLists(RhombusDiscoveryModel::CameraLists lists)
{
    co_return lists;
}

} // namespace

TEST(SetupScreenshots, Views)
{
    if (!screenshotsWanted())
        GTEST_SKIP() << "set ORLENTIS_SETUP_SCREENSHOTS to a folder to write them";
    ViewCatalogs catalogs;
    RhombusService service;

    writeScreenshots(QStringLiteral("rhombus-editor-error"), [&] {
        // The state a rejected key leaves.
        auto* editor = new RhombusOrganizationEditorView(&catalogs.organizations, std::nullopt, {}, service.options());
        editor->apiKeyField()->setText(QStringLiteral("bad"));
        editor->save();
        waitUntil([editor] { return !editor->isConnecting(); }, 20000);
        return editor;
    }, RhombusOrganizationEditorView::kIdealSize);

    const auto alpha = RhombusOrganizationRecord::make(QUuid::createUuid(), QStringLiteral("Alpha"), QStringLiteral("k1"),
                                                       RhombusRegion::unitedStates, std::nullopt, {}, {});
    const auto site = RhombusOrganizationRecord::make(QUuid::createUuid(), QStringLiteral("Site 10"), QStringLiteral("k2"),
                                                      RhombusRegion::europe, std::nullopt, {}, {});
    for (const auto& org : {alpha, site})
        ASSERT_TRUE(finished(catalogs.organizations.upsert(org)));
    RhombusDiscoveryModel::CameraLists lists{
        RhombusOrganizationCameraSnapshot{alpha,
                                          {shotCandidate(alpha, "c1", "Lobby East", true, true, "CAMERA_R400", "HQ"),
                                           shotCandidate(alpha, "c2", "Loading Dock", false, true, "CAMERA_R200", std::nullopt),
                                           shotCandidate(alpha, "c3", "Garage", true, false, std::nullopt, "Annex")}},
        RhombusOrganizationCameraError{site, QStringLiteral("Authentication failed: Rhombus rejected the API key. Check the "
                                                            "key and its permissions in the Rhombus Console.")}};
    for (const bool embedded : {false, true}) {
        writeScreenshots(embedded ? QStringLiteral("rhombus-discovery-embedded") : QStringLiteral("rhombus-discovery-sheet"), [&] {
            RhombusDiscoveryView::Inputs inputs;
            inputs.catalog = &catalogs.catalog;
            inputs.organizationCatalog = &catalogs.organizations;
            inputs.embedded = embedded;
            inputs.cameraLists = [lists](QList<RhombusOrganizationRecord>, bool, bool) { return scriptedLists(lists); };
            return new RhombusDiscoveryView(inputs);
        }, embedded ? QSize(560, 760) : RhombusDiscoveryView::kIdealSize + QSize(0, 200));
    }

    ScanPeer open(ScanPeer::Kind::open);
    LocalPortScanStore store(LocalNetworkPortScanner(std::make_shared<FakeNetworkEnumerator>(QList{loopbackNetwork()})));
    writeScreenshots(QStringLiteral("rtsp-scan-ready"), [&] { return new RtspNetworkScanView(&store, false, {}, 554); },
                     RtspNetworkScanView::kIdealSize);
    store.start(LocalPortScanConfiguration({open.port()}, 0.75, 8, 16, 2048));
    ASSERT_TRUE(waitUntil([&] { return store.hasScanned(); }));
    for (const bool embedded : {false, true}) {
        writeScreenshots(embedded ? QStringLiteral("rtsp-scan-embedded") : QStringLiteral("rtsp-scan-found"), [&] {
            return new RtspNetworkScanView(&store, embedded, {}, open.port());
        }, embedded ? QSize(560, 620) : RtspNetworkScanView::kIdealSize);
    }

    OnvifDiscoveryStore discovery(new OnvifDiscoveryService(new OnvifFixedPathSource(false)));
    for (const bool embedded : {false, true}) {
        writeScreenshots(embedded ? QStringLiteral("onvif-empty-embedded") : QStringLiteral("onvif-empty-sheet"), [&] {
            return new OnvifDiscoveryView(&catalogs.catalog, &discovery, embedded, {});
        }, embedded ? QSize(560, 520) : OnvifDiscoveryView::kIdealSize);
    }
}
