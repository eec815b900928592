// As a user would: an ONVIF camera picked in discovery and a Protect camera picked from the
// console, both saved through the editor, then played together in a group.

#include "CameraONVIF/OnvifCertificatePins.h"
#include "CameraONVIF/OnvifClient.h"
#include "CameraONVIF/OnvifDiscoveryService.h"
#include "CameraONVIF/OnvifDiscoveryStore.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPlayback/LiveSessionFactory.h"
#include "CameraProtect/UniFiProtectSessionRegistry.h"
#include "OrlentisEditor/CameraEditorModel.h"
#include "OrlentisPlayback/CameraGroupPlaybackViewModel.h"
#include "OrlentisPlayback/CameraPlaybackSessionModel.h"
#include "OrlentisSetupUI/CameraDiscoveryRow.h"
#include "OrlentisSetupUI/OnvifDiscoveryView.h"
#include "OrlentisSetupUI/UniFiProtectDiscoveryModel.h"

#include "CameraProtect/FakeProtectConsole.h"
#include "OrlentisSetupUI/UniFiProtectSetupTestSupport.h"
#include "Support/FakeOnvifDevice.h"
#include "Support/NetworkNamespace.h"
#include "Support/TestCamera.h"
#include "Support/WsDiscoveryMessages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

CameraStreamProbeQueue::Prober noProbe()
{
    return [](CameraStreamProbeJob, double, std::optional<double>,
              std::shared_ptr<CameraStreamProbe::Cancellation>) -> QCoro::Task<CameraStreamProbeResult> {
        co_return CameraStreamProbeResult{};
    };
}

// A free coroutine: a capturing lambda coroutine would outlive its captures.
QCoro::Task<LiveSessionFactory::SessionResult> makeWithRegistry(UniFiProtectSessionRegistry* registry, CameraRecord camera,
                                                                QList<UniFiProtectSystemRecord> systems)
{
    auto dependencies = LiveSessionFactory::standardDependencies();
    dependencies.uniFiProtect = registry;
    co_return co_await LiveSessionFactory(dependencies).make(std::move(camera), std::move(systems));
}

} // namespace

TEST(SetupToGroupPlayback, AnOnvifCameraFromDiscoveryAndAProtectCameraFromTheConsolePlayTogetherInAGroup)
{
    // Discovery multicasts: the case runs again in a network namespace of its own.
    switch (runInsideNetworkNamespace(QStringLiteral("SetupToGroupPlayback.*"), NamespaceNetwork::loopbackMulticast,
                                      std::chrono::minutes(4))) {
    case NamespaceRun::done:
        return;
    case NamespaceRun::unavailable:
        GTEST_SKIP() << "unprivileged network namespaces are unavailable";
    case NamespaceRun::here:
        break;
    }

    SetupCatalogs catalogs;
    CameraGroupCatalog groups{SpaceStore{catalogs.store, kSetupSpace}, &CameraSnapshotStore::groups()};

    // The ONVIF device, whose profile streams from a test camera.
    TestCamera onvifStream({QStringLiteral("--audio"), QStringLiteral("none"), QStringLiteral("--width"), QStringLiteral("320"),
                            QStringLiteral("--height"), QStringLiteral("180"), QStringLiteral("--fps"), QStringLiteral("10")});
    ASSERT_NE(onvifStream.port(), 0);
    FakeOnvifDevice device({QStringLiteral("--stream-uri"), onvifStream.url()});
    ASSERT_TRUE(device.isReady());

    // The Protect console, whose camera streams over RTSPS from another test camera.
    FakeProtectConsole console;
    ASSERT_TRUE(console.isValid());
    const QString certificates = temporaryHome() + QStringLiteral("/console-a");
    TestCamera rtsps({QStringLiteral("--audio"), QStringLiteral("none"), QStringLiteral("--tls-cert"),
                      certificates + QStringLiteral("/cert.pem"), QStringLiteral("--tls-key"), certificates + QStringLiteral("/key.pem")});
    ASSERT_NE(rtsps.port(), 0);
    console.rtspsPort = rtsps.port();
    auto system = protectSystem(QStringLiteral("Console"), QStringLiteral("6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b"), QStringLiteral("key-1"));
    system.port = console.port();
    system.username = QStringLiteral("admin");
    system.password = QStringLiteral("secret");
    system = catalogs.stored(system);
    UniFiProtectRequestPacer pacer;
    UniFiProtectClient::Options options;
    options.cache = std::make_shared<UniFiProtectCameraCache>(temporaryHome() + QStringLiteral("/cache/Orlentis/UniFiProtectCameras"));
    options.pins = std::make_shared<UniFiProtectCertificatePins>(catalogs.store);
    options.pacer = &pacer;
    UniFiProtectSessionRegistry registry{options};

    CameraEditorModel::Inputs baseInputs;
    baseInputs.catalog = &catalogs.cameras;
    baseInputs.uniFiSystemCatalog = &catalogs.systems;
    baseInputs.onClose = [](bool) {};
    baseInputs.connections = CameraSetupConnections::standard();
    baseInputs.connections.onvifClient = [](QUrl endpoint, QString username, QString password) {
        OnvifClient::Options onvifOptions;
        onvifOptions.certificatePins = std::make_shared<OnvifCertificatePins>(nullptr);
        return std::make_shared<OnvifClient>(std::move(endpoint), std::move(username), std::move(password), onvifOptions);
    };
    baseInputs.connections.uniFiCamera = [&registry](UniFiProtectCameraReference reference, UniFiProtectSystemRecord stored,
                                                     UniFiProtectCameraLookupKind lookup) {
        return registry.cameraCandidate(std::move(reference), std::move(stored), lookup);
    };
    baseInputs.prober = noProbe();

    // The ONVIF camera: found by discovery, picked, connected, its first profile chosen, saved.
    {
        CameraEditorModel editor{CameraEditorModel::Inputs(baseInputs)};
        OnvifDiscoveryStore discovery(new OnvifDiscoveryService(new OnvifFixedPathSource(true)));
        OnvifDiscoveryView view(&catalogs.cameras, &discovery, true,
                                [&](const DiscoveredOnvifCamera& camera) { editor.applyDiscoveredONVIFCamera(camera); });
        view.resize(560, 600);
        view.show();
        QElapsedTimer sinceHello;
        ASSERT_TRUE(waitUntil([&] {
            // Hellos until discovery, which starts with the view, has heard one.
            if (!sinceHello.isValid() || sinceHello.elapsed() > 500) {
                // The device announces itself with a Hello whose XAddrs name its service, port included.
                WsDiscoveryMessages::sendHello("127.0.0.1", QStringLiteral("urn:uuid:fake-onvif"), QStringLiteral("Garden"),
                                               device.url().toString());
                sinceHello.start();
            }
            return !view.rows().isEmpty();
        }, 30000));
        QTest::mouseClick(view.rows().at(0), Qt::LeftButton);
        EXPECT_EQ(editor.kind(), CameraConnectionKind::onvif);
        EXPECT_EQ(editor.endpoint(), device.url().toString());
        EXPECT_EQ(editor.name(), QStringLiteral("Garden"));
        editor.setUsername(QStringLiteral("admin"));
        editor.setPassword(QStringLiteral("secret"));
        editor.finishEditing([&] { editor.connectONVIF(); });
        ASSERT_TRUE(waitUntil([&] { return !editor.isConnectingONVIF(); }, 30000));
        ASSERT_EQ(editor.onvifConnectionError(), std::nullopt) << editor.onvifConnectionError()->toStdString();
        editor.selectONVIFStream(QStringLiteral("profile_1"));
        ASSERT_TRUE(waitUntil([&] { return editor.isSaveEnabled(); }, 30000));
        editor.finishEditing([&] { editor.save(); });
        ASSERT_TRUE(waitUntil([&] { return catalogs.cameras.cameras().size() == 1; }, 20000));
    }

    // The Protect camera: picked from the console's list and saved.
    {
        CameraEditorModel editor{CameraEditorModel::Inputs(baseInputs)};
        editor.setKind(CameraConnectionKind::uniFiProtect);
        UniFiProtectDiscoveryModel::Inputs inputs;
        inputs.catalog = &catalogs.cameras;
        inputs.systemCatalog = &catalogs.systems;
        inputs.embedded = true;
        inputs.connections = baseInputs.connections;
        inputs.connections.uniFiCameraLists = [&registry](QList<UniFiProtectSystemRecord> systems, bool force, bool retry) {
            return registry.cameraLists(std::move(systems), force, retry);
        };
        inputs.onSelect = [&editor](const UniFiProtectCameraCandidate& candidate) { editor.applyUniFiProtectCamera(candidate); };
        UniFiProtectDiscoveryModel page(std::move(inputs));
        page.pageAppeared();
        const auto porch = [&]() -> std::optional<UniFiProtectDiscoveryModel::Cell> {
            for (const auto& cell : page.cells(page.lists().value(system.id)))
                if (cell.row.candidate.camera.id == QStringLiteral("cam1") && cell.canChoose)
                    return cell;
            return std::nullopt;
        };
        ASSERT_TRUE(waitUntil([&] { return porch().has_value(); }, 30000));
        page.selectCamera(porch()->row.candidate, porch()->checking);
        ASSERT_TRUE(waitUntil([&] { return editor.uniFiProtectReference().has_value(); }, 30000));
        ASSERT_TRUE(waitUntil([&] { return editor.isSaveEnabled(); }, 30000));
        editor.save();
        ASSERT_TRUE(waitUntil([&] { return catalogs.cameras.cameras().size() == 2; }, 20000));
    }

    // Both in one group, played as its window plays them.
    const QList<CameraRecord> cameras = catalogs.cameras.cameras();
    QList<CameraConnectionKind> kinds;
    for (const auto& camera : cameras)
        kinds.append(camera.kind);
    ASSERT_TRUE(kinds.contains(CameraConnectionKind::onvif) && kinds.contains(CameraConnectionKind::uniFiProtect));
    CameraGroupRecord group;
    group.id = QUuid::createUuid();
    group.name = QStringLiteral("Outside");
    group.setCameraIDs({cameras[0].id, cameras[1].id});
    ASSERT_TRUE(finishedFuture(groups.upsert(group)));
    ASSERT_TRUE(groups.group(group.id));

    auto environment = CameraGroupPlaybackViewModel::Environment::standard(&catalogs.cameras, &catalogs.systems);
    environment.makeSession = [&](const QUuid& id, const CameraRecord& camera, const CameraOrientation& orientation) {
        auto session = CameraPlaybackSessionModel::Environment::standard(&catalogs.systems);
        session.playback.makeSession = [registry = &registry](CameraRecord played, QList<UniFiProtectSystemRecord> systems) {
            return makeWithRegistry(registry, std::move(played), std::move(systems));
        };
        return std::make_unique<CameraPlaybackSessionModel>(id, camera, orientation, 16.0 / 9.0, std::move(session));
    };
    CameraGroupPlaybackViewModel model(*groups.group(group.id), cameras, &groups, &catalogs.cameras, std::move(environment));
    model.start();
    ASSERT_EQ(model.items().size(), 2u);
    EXPECT_TRUE(waitUntil([&] {
        for (auto* item : model.items())
            if (!item->playback().hasReceivedVideoFrame())
                return false;
        return true;
    }, 60000)) << "both tiles receive video";
    for (auto* item : model.items())
        EXPECT_TRUE(item->playback().hasReceivedVideoFrame())
            << item->camera().name.toStdString() << ": " << item->playback().errorMessage().value_or(QString()).toStdString();
    model.stop(true, QStringLiteral("test finished"));
    waitUntil([] { return false; }, 300);
}
