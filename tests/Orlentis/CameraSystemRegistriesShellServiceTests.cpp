#include "Orlentis/CameraSystemRegistriesShellService.h"

#include "CameraPersistence/RhombusOrganizationCatalog.h"
#include "CameraPersistence/SpaceRegistry.h"
#include "CameraPersistence/UniFiProtectSystemCatalog.h"
#include "CameraPlayback/LiveSessionFactory.h"
#include "CameraPlayback/OnvifStreamRegistry.h"
#include "CameraProtect/UniFiProtectSessionRegistry.h"
#include "CameraRhombus/RhombusSessionRegistry.h"
#include "RecordedApp.h"
#include "Support/FakeServiceServer.h"
#include "Support/TestEnvironment.h"

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

const QString kStreamLink = QStringLiteral("https://10.0.0.7/live/gate");
const QString kNotConfigured =
    QStringLiteral("The Rhombus organization for Gate is not configured. Add the organization again, then choose the camera.");

// The Rhombus API of one organization that lists camera "c1" with its raw stream; it remembers
// the keys it was asked with.
struct FakeRhombusAPI {
    std::optional<TestCertificate> certificate = TestCertificate::make(temporaryHome());
    FakeServiceServer server{certificate->serverConfiguration};
    QList<QByteArray> keys;

    FakeRhombusAPI()
    {
        server.setHandler([this](const CapturedRequest& request) {
            keys.append(request.header("x-auth-apikey").value_or(QByteArray()));
            if (request.target == "/api/camera/getMinimalCameraStateList")
                return FakeAnswer::json(200, R"({"cameraStates":[{"uuid":"c1","name":"Gate","connectionStatus":"GREEN"}]})");
            if (request.target == "/api/camera/findAllRawHttpStreams")
                return FakeAnswer::json(200, R"({"rawHttpStreams":[{"deviceUuid":"c1","lanVideoUrl":")" + kStreamLink.toUtf8() + R"("}]})");
            return FakeAnswer::json(200, "{}");
        });
    }
    RhombusClient::Options options() const
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates({certificate->certificate});
        QUrl base = server.baseURL();
        base.setPath(QStringLiteral("/api"));
        return {.apiBaseURL = base, .sslConfiguration = tls, .now = {}, .transport = {}};
    }
};

// The registries of one process: a restart is a new set over the same profile.
struct ProcessRegistries {
    explicit ProcessRegistries(const FakeRhombusAPI& api)
        : rhombus(api.options())
        , uniFi(UniFiProtectClient::Options{.cache = std::make_shared<UniFiProtectCameraCache>(temporaryHome() + QStringLiteral("/protect")),
                                            .pins = std::make_shared<UniFiProtectCertificatePins>(nullptr)})
    {
    }
    std::unique_ptr<CameraSystemRegistries> service()
    {
        return std::make_unique<CameraSystemRegistriesShellService>(OnvifStreamRegistry::shared(), uniFi, rhombus);
    }
    RhombusSessionRegistry rhombus;
    UniFiProtectSessionRegistry uniFi;
};

std::unique_ptr<RecordedApp> launch(ProcessRegistries& registries)
{
    return std::make_unique<RecordedApp>([](const QString&) { return QStringLiteral("DEVICE-ID"); }, nullptr,
                                         registries.service());
}

RhombusOrganizationRecord organization(const QString& key)
{
    return RhombusOrganizationRecord::make(QUuid(QStringLiteral("{0b9f6c1e-52a4-4d3b-9a7e-1f2c3d4e5f60}")), QStringLiteral("Office"),
                                           key, RhombusRegion::unitedStates, std::nullopt, {}, {});
}

UniFiProtectSystemRecord console(const QString& key)
{
    return UniFiProtectSystemRecord::make(QUuid(QStringLiteral("{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}")), QStringLiteral("Console"),
                                          QStringLiteral("127.0.0.1"), 9, QString(), QString(), key, std::nullopt, {}, {});
}

CameraRecord gate(const RhombusOrganizationRecord& organization)
{
    RhombusCameraReference reference;
    reference.organizationID = organization.id;
    reference.cameraUUID = QStringLiteral("c1");
    reference.cameraName = QStringLiteral("Gate");
    CameraRecord camera;
    camera.id = QUuid::createUuid();
    camera.name = QStringLiteral("Gate");
    camera.kind = CameraConnectionKind::rhombus;
    camera.rhombus = RhombusCameraReference::make(reference);
    camera.endpoint = camera.rhombus->endpointString();
    return camera;
}

template <typename T>
void finish(QFuture<T> future)
{
    ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }, 10000));
}

// A dropped Protect client is deleted later, from the event loop.
bool deleted(const QPointer<UniFiProtectClient>& client)
{
    return waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return client.isNull();
    });
}

// What playback gets for the camera: the stream link, or the sentence it shows.
QString resolve(RhombusSessionRegistry& registry, const CameraRecord& camera)
{
    std::optional<QString> outcome;
    auto dependencies = LiveSessionFactory::standardDependencies();
    dependencies.rhombus = &registry;
    dependencies.makeRhombusSession = [&outcome](const QUrl& url) -> std::shared_ptr<LiveStreamSession> {
        outcome = url.toString();
        return nullptr;
    };
    [](LiveSessionFactory factory, CameraRecord camera, std::optional<QString>* outcome) -> QCoro::Task<> {
        const auto made = co_await factory.make(std::move(camera), {});
        if (!made)
            *outcome = made.error().text();
    }(LiveSessionFactory(std::move(dependencies)), camera, &outcome);
    EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }, 20000));
    return outcome.value_or(QStringLiteral("no answer"));
}

} // namespace

TEST(CameraSystemRegistriesShellService, ASavedRhombusCameraPlaysAfterARestartWithoutTheSetupPage)
{
    FakeRhombusAPI api;
    ASSERT_TRUE(api.certificate);
    const auto office = organization(QStringLiteral("key-1"));
    {
        ProcessRegistries first(api);
        auto app = launch(first);
        finish(app->app->rhombusCatalog().upsert(office));
    }

    // The next run: nothing but the start-up has touched the new registries.
    ProcessRegistries second(api);
    auto app = launch(second);
    app->app->startLibraryServices();
    EXPECT_TRUE(waitUntil([&] { return api.keys.size() >= 3; }, 10000)) << "the start-up pre-warms the camera list";
    const qsizetype asked = api.keys.size();
    EXPECT_EQ(resolve(second.rhombus, gate(office)), kStreamLink);
    EXPECT_EQ(api.keys.size(), asked) << "playback takes the pre-warmed list";
}

TEST(CameraSystemRegistriesShellService, EditsRemovalsAndReceivedConfigurationsReachTheClients)
{
    FakeRhombusAPI api;
    ASSERT_TRUE(api.certificate);
    ProcessRegistries registries(api);
    auto app = launch(registries);
    OrlentisApp& shell = *app->app;
    const auto office = organization(QStringLiteral("key-1"));
    const auto protect = console(QStringLiteral("protect-1"));
    finish(shell.rhombusCatalog().upsert(office));
    finish(shell.uniFiSystemCatalog().upsert(protect));
    std::weak_ptr<RhombusClient> rhombusClient = registries.rhombus.client(office);
    QPointer<UniFiProtectClient> uniFiClient = registries.uniFi.client(protect);

    // An edited key reaches the same client, and the next question carries it.
    finish(shell.rhombusCatalog().upsert(organization(QStringLiteral("key-2"))));
    finish(shell.uniFiSystemCatalog().upsert(console(QStringLiteral("protect-2"))));
    ASSERT_FALSE(rhombusClient.expired());
    ASSERT_FALSE(uniFiClient.isNull());
    EXPECT_EQ(rhombusClient.lock()->record().apiKey, QStringLiteral("key-2"));
    EXPECT_EQ(uniFiClient->system().apiKey, QStringLiteral("protect-2"));
    EXPECT_EQ(resolve(registries.rhombus, gate(office)), kStreamLink);
    EXPECT_EQ(api.keys.last(), QByteArray("key-2"));

    // A managed change drops the changed clients; the organization and console come back fresh.
    ManagedConnectionChanges changes;
    changes.changedOrganizationIDs = {office.id};
    changes.changedSystemIDs = {protect.id};
    QCoro::waitFor(app->managed->hooks.invalidateConnections(changes));
    EXPECT_TRUE(rhombusClient.expired());
    EXPECT_TRUE(deleted(uniFiClient));
    EXPECT_EQ(resolve(registries.rhombus, gate(office)), kStreamLink);
    rhombusClient = registries.rhombus.client(shell.rhombusCatalog().organizations().value(0));
    uniFiClient = registries.uniFi.client(shell.uniFiSystemCatalog().systems().value(0));

    // A configuration received over LAN sync, written to the Space and reloaded: without the
    // organization and the console their clients go, and the camera says what is missing.
    {
        const SpaceStore space = shell.spaceRegistry().activeStore();
        RhombusOrganizationCatalog received(space);
        UniFiProtectSystemCatalog receivedSystems(space);
        finish(received.remove(office));
        finish(receivedSystems.remove(protect));
    }
    ASSERT_TRUE(app->lanSync->hooks.reloadCatalogs);
    QCoro::waitFor(app->lanSync->hooks.reloadCatalogs());
    EXPECT_TRUE(rhombusClient.expired());
    EXPECT_TRUE(deleted(uniFiClient));
    EXPECT_EQ(resolve(registries.rhombus, gate(office)), kNotConfigured);

    // Added again in the library, then removed there.
    finish(shell.rhombusCatalog().upsert(office));
    EXPECT_EQ(resolve(registries.rhombus, gate(office)), kStreamLink);
    finish(shell.rhombusCatalog().remove(office));
    EXPECT_EQ(resolve(registries.rhombus, gate(office)), kNotConfigured);
}

// The registries outlive the application object; the clients they made for it, with their network
// objects, end with it (deleted at once: no event loop runs after the application to delete them
// later), and the registries start afresh for whoever asks next.
TEST(CameraSystemRegistriesShellService, TheApplicationEndsTheRegistriesClientsWhenItGoes)
{
    FakeRhombusAPI api;
    ASSERT_TRUE(api.certificate);
    ProcessRegistries registries(api);
    const auto office = organization(QStringLiteral("key-1"));
    std::weak_ptr<RhombusClient> rhombusClient;
    QPointer<UniFiProtectClient> uniFiClient;
    {
        auto app = launch(registries);
        finish(app->app->rhombusCatalog().upsert(office));
        finish(app->app->uniFiSystemCatalog().upsert(console(QStringLiteral("protect-1"))));
        rhombusClient = registries.rhombus.client(office);
        uniFiClient = registries.uniFi.client(console(QStringLiteral("protect-1")));
        ASSERT_EQ(resolve(registries.rhombus, gate(office)), kStreamLink);
    }
    EXPECT_TRUE(rhombusClient.expired());
    EXPECT_TRUE(uniFiClient.isNull());
    EXPECT_TRUE(registries.rhombus.organizations().isEmpty());
    EXPECT_EQ(resolve(registries.rhombus, gate(office)), kNotConfigured);
    registries.rhombus.configure({office});
    EXPECT_EQ(resolve(registries.rhombus, gate(office)), kStreamLink);
}
