#include "CameraEvents/CameraEventCoordinator.h"

#include "CameraEvents/UniFiProtectCameraEventStream.h"
#include "CameraONVIF/OnvifCertificatePins.h"
#include "CameraONVIF/OnvifClient.h"
#include "CameraONVIF/OnvifEventNotification.h"
#include "CameraEvents/OnvifCameraEventStream.h"
#include "RunnerTestSupport.h"
#include "Support/FakeOnvifDevice.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

using namespace orlentis;
using namespace orlentis::test;
using State = EventStreamStatus::State;

namespace {

const QUuid kA = QUuid::fromString(u"00000000-0000-0000-0000-0000000000A1");
const QUuid kB = QUuid::fromString(u"00000000-0000-0000-0000-0000000000A2");
const QUuid kC = QUuid::fromString(u"00000000-0000-0000-0000-0000000000A3");
const QUuid kRtsp = QUuid::fromString(u"00000000-0000-0000-0000-0000000000A4");
const QUuid kRhombusCam = QUuid::fromString(u"00000000-0000-0000-0000-0000000000A5");
const QString kDevice = QStringLiteral("device-A");

// Never resumes what awaits it.
struct Never {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    void await_resume() const noexcept {}
};

// A source the test feeds by hand. What it counts outlives it: the coordinator lets go of a
// stream once it has stopped.
struct ScriptedStream final : CameraEventStream {
    QString kind;
    std::vector<QUuid> cameras;
    EventUpdateQueue queue{QStringLiteral("scripted gap")};
    std::shared_ptr<int> stops = std::make_shared<int>(0);
    std::shared_ptr<bool> destroyed = std::make_shared<bool>(false);
    // Its stop never ends, as one waiting for a device that never answers its Unsubscribe.
    bool stopHangs = false;
    ~ScriptedStream() override { *destroyed = true; }
    void updates() override {}
    QCoro::Task<std::optional<EventStreamUpdate>> nextUpdate() override { return queue.nextUpdate(); }
    QCoro::Task<void> stop() override
    {
        ++*stops;
        queue.finish();
        if (stopHangs)
            co_await Never{};
    }
};

class CameraEventCoordinatorTest : public CatalogFixture {
protected:
    void SetUp() override
    {
        catalog = std::make_unique<CameraAutomationCatalog>(spaceStore(), CameraAutomationCatalog::Environment{clock, {}});
        CameraEventCoordinator::Dependencies dependencies;
        dependencies.makeOnvif = [this](const QUrl&, const QString& user, const QString& password, const QString&,
                                        std::vector<OnvifEventCameraBinding> bindings) {
            auto stream = std::make_unique<ScriptedStream>();
            stream->kind = QStringLiteral("onvif ") + user + QLatin1Char(':') + password;
            for (const auto& binding : bindings)
                stream->cameras.push_back(binding.cameraID);
            made.push_back(stream.get());
            return stream;
        };
        dependencies.makeRhombus = [this](const RhombusOrganizationRecord&, const QString&,
                                          std::vector<RhombusEventParser::Binding> bindings) {
            auto stream = std::make_unique<ScriptedStream>();
            stream->kind = QStringLiteral("rhombus");
            for (const auto& binding : bindings)
                stream->cameras.push_back(binding.cameraID);
            made.push_back(stream.get());
            return stream;
        };
        dependencies.admissionStore = store;
        coordinator = std::make_unique<CameraEventCoordinator>(*catalog, std::move(dependencies));
        for (const QUuid& id : {kA, kB, kC, kRtsp, kRhombusCam})
            ASSERT_TRUE(catalog->setMonitoring(id, true));
        CameraRecord other = onvifCamera(kC);
        other.password = QStringLiteral("different");
        CameraRecord rtsp = onvifCamera(kRtsp);
        rtsp.kind = CameraConnectionKind::rtsp;
        CameraRecord rhombus = onvifCamera(kRhombusCam);
        rhombus.kind = CameraConnectionKind::rhombus;
        rhombus.rhombus = RhombusCameraReference{};
        rhombus.rhombus->organizationID = QUuid::createUuid();
        rhombus.rhombus->cameraUUID = QStringLiteral("cam-uuid");
        cameras = {onvifCamera(kA), onvifCamera(kB), other, rtsp, rhombus};
    }
    void TearDown() override
    {
        coordinator.reset();
        CatalogFixture::TearDown();
    }
    void configure(bool active = true)
    {
        coordinator->configure(cameras, systems, organizations, kCatalogSpace.rawValue, kDevice, {kDevice}, active);
    }

    std::unique_ptr<CameraAutomationCatalog> catalog;
    std::unique_ptr<CameraEventCoordinator> coordinator;
    std::vector<ScriptedStream*> made;
    QList<CameraRecord> cameras;
    QList<UniFiProtectSystemRecord> systems;
    QList<RhombusOrganizationRecord> organizations;
};

} // namespace

TEST_F(CameraEventCoordinatorTest, OneStreamPerSourceWithStatusesForTheRest)
{
    configure();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0]->kind, QStringLiteral("onvif admin:secret"));
    EXPECT_EQ(made[0]->cameras, (std::vector<QUuid>{kA, kB}));
    EXPECT_EQ(made[1]->kind, QStringLiteral("onvif admin:different"));
    EXPECT_EQ(made[1]->cameras, (std::vector<QUuid>{kC}));
    EXPECT_EQ(coordinator->statuses().value(kA), QStringLiteral("Connecting"));
    EXPECT_EQ(coordinator->statuses().value(kRtsp), QStringLiteral("This camera connection has no event provider."));
    EXPECT_EQ(coordinator->statuses().value(kRhombusCam),
              QStringLiteral("The Rhombus organization for this camera is not configured."));

    // The organization matched by its service identifier covers the camera though its record id differs.
    RhombusOrganizationRecord organization;
    organization.id = QUuid::createUuid();
    organization.apiKey = QStringLiteral("key");
    organization.orgUUID = QStringLiteral("org-1");
    cameras[4].rhombus->orgUUID = QStringLiteral("org-1");
    organizations = {organization};
    made.clear();
    configure();
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[2]->kind, QStringLiteral("rhombus"));
    EXPECT_EQ(coordinator->statuses().value(kRhombusCam), QStringLiteral("Connecting"));
}

TEST_F(CameraEventCoordinatorTest, RestartsOnlyWhenWhatMonitoringDependsOnChanged)
{
    RhombusOrganizationRecord organization;
    organization.id = QUuid::createUuid();
    organization.apiKey = QStringLiteral("key");
    organizations = {organization};
    configure();
    struct Case {
        const char* what;
        std::function<void()> change;
        bool restarts;
    };
    const std::vector<Case> cases = {
        {"identical", [] {}, false},
        {"reordered", [&] { std::swap(cameras[0], cameras[1]); }, false},
        {"renamed", [&] { cameras[0].name = QStringLiteral("Renamed"); }, false},
        {"orientation", [&] { cameras[0].orientation.quarterTurns = 1; }, false},
        {"password", [&] { cameras[0].password = QStringLiteral("new"); }, true},
        {"profile", [&] { cameras[0].profileToken = QStringLiteral("p2"); }, true},
        {"srtp", [&] { cameras[0].useSRTP = true; }, true},
        {"rhombus camera", [&] { cameras[4].rhombus->cameraUUID = QStringLiteral("other"); }, true},
        {"organization renamed", [&] { organizations[0].name = QStringLiteral("Renamed"); }, false},
        {"organization key", [&] { organizations[0].apiKey = QStringLiteral("key2"); }, true},
        {"monitored set", [&] { ASSERT_TRUE(catalog->setMonitoring(kC, false)); }, true},
        {"device-wide set", [&] { ASSERT_TRUE(catalog->setDeviceWideEvents(kA, true)); }, true},
    };
    for (const Case& c : cases) {
        const int before = coordinator->generation();
        c.change();
        configure();
        EXPECT_EQ(coordinator->generation() != before, c.restarts) << c.what;
    }
}

TEST_F(CameraEventCoordinatorTest, StatusesEventsAndGenerations)
{
    ASSERT_TRUE(catalog->setMonitoring(kC, false));
    configure();
    ASSERT_EQ(made.size(), 1u);
    ScriptedStream* stream = made[0];
    stream->queue.push(EventStreamStatus{State::connected, {}, {kA, kB}});
    stream->queue.push(EventStreamStatus{State::failed, QStringLiteral("The camera refused the password."), {kB}});
    stream->queue.push(EventStreamDescriptorUpdate{kA, EventTypeDescriptor{QStringLiteral("motion"), CameraEventProvider::onvif,
                                                                         QStringLiteral("Motion"), {}, std::nullopt, true}});
    stream->queue.push(motionEvent(kA));
    ASSERT_TRUE(waitUntil([&] { return stream->queue.bufferedCount() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(coordinator->statuses().value(kA), QStringLiteral("Connected"));
    EXPECT_EQ(coordinator->statuses().value(kB), QStringLiteral("The camera refused the password."));
    ASSERT_EQ(catalog->learnedTypes().size(), 1);
    EXPECT_EQ(catalog->learnedTypes().first().count, 1);
    EXPECT_EQ(coordinator->runner().stateCount(), 1);

    // A gap empties the runner's state table; a status without cameras changes no text.
    stream->queue.push(EventStreamStatus{State::gap, QString(), {}});
    ASSERT_TRUE(waitUntil([&] { return coordinator->runner().stateCount() == 0; }));
    EXPECT_EQ(coordinator->statuses().value(kA), QStringLiteral("Connected"));

    // Turning monitoring off stops the stream; what it still delivers is ignored.
    const auto stops = stream->stops;
    configure(false);
    EXPECT_GE(*stops, 1);
    EXPECT_EQ(coordinator->statuses().value(kA), QStringLiteral("Monitoring stopped"));
    EXPECT_EQ(coordinator->statuses().value(kRtsp), QStringLiteral("Monitoring stopped"));
    EXPECT_EQ(coordinator->streamCount(), 0);
    EXPECT_FALSE(coordinator->isEnabled());
}

// A stopped stream goes once its stop has ended; one still stopping goes with the coordinator,
// which no event loop outlives at quit, so nothing the stream holds (a device's client and its
// network objects) outlives the application.
TEST_F(CameraEventCoordinatorTest, StreamsStillStoppingGoWithTheCoordinator)
{
    ASSERT_TRUE(catalog->setMonitoring(kC, false));
    configure();
    ASSERT_EQ(made.size(), 1u);
    const auto stopped = made[0]->destroyed;
    ASSERT_TRUE(catalog->setMonitoring(kC, true));
    made.clear();
    configure();
    ASSERT_EQ(made.size(), 2u);
    QCoreApplication::processEvents();
    EXPECT_TRUE(*stopped) << "a restart lets go of the stream it stopped";

    for (ScriptedStream* stream : made)
        stream->stopHangs = true;
    const auto first = made[0]->destroyed;
    const auto second = made[1]->destroyed;
    coordinator->stop();
    QCoreApplication::processEvents();
    EXPECT_FALSE(*first) << "kept while it stops";
    coordinator.reset();
    EXPECT_TRUE(*first);
    EXPECT_TRUE(*second);
}

TEST(UniFiProtectCameraEventStream, OneGapPerOverflowInItsOwnWords)
{
    CameraRecord camera = onvifCamera(kA);
    UniFiProtectEventSubscription* subscription = nullptr;
    UniFiProtectCameraEventStream stream(
        [&](const std::vector<CameraRecord>&) {
            auto made = std::make_unique<UniFiProtectEventSubscription>(std::vector<QUuid>{kA}, nullptr);
            subscription = made.get();
            return made;
        },
        {camera});
    stream.updates();
    ASSERT_TRUE(subscription);
    for (int i = 0; i < 600; ++i)
        subscription->push({motionEvent(kA, CameraEventPhase::occurred)});
    std::vector<EventStreamUpdate> all;
    while (stream.bufferedCount() > 0)
        all.push_back(*QCoro::waitFor(stream.nextUpdate()));
    ASSERT_EQ(all.size(), 257u);
    const auto gaps = std::count_if(all.begin(), all.end(), [](const auto& u) { return std::holds_alternative<EventStreamStatus>(u); });
    EXPECT_EQ(gaps, 1);
    EXPECT_EQ(std::get<EventStreamStatus>(all.front()),
              (EventStreamStatus{State::gap, QStringLiteral("Events exceeded the local queue capacity."), {kA}}));
    // The source ending by itself ends the stream after what waited.
    subscription->push({motionEvent(kA, CameraEventPhase::occurred)});
    subscription->finish();
    EXPECT_TRUE(QCoro::waitFor(stream.nextUpdate()).has_value());
    EXPECT_FALSE(QCoro::waitFor(stream.nextUpdate()).has_value());
    QCoro::waitFor(stream.stop());
    QCoro::waitFor(stream.stop());
}

// As a user would: a motion event from an ONVIF device runs a rule whose action posts to a local
// HTTP server, which sees the rendered body.
TEST(CameraEventMonitoringEndToEnd, OnvifMotionPostsTheRenderedBody)
{
    FakeOnvifDevice device;
    ASSERT_TRUE(device.isReady());
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QByteArray received;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&received, socket] {
            received += socket->readAll();
            const qsizetype end = received.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = received.left(end).toLower();
            const qsizetype at = head.indexOf("content-length:");
            const qsizetype length = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
            if (received.size() - end - 4 >= length)
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        });
    });

    auto db = freshDatabase();
    auto store = std::make_shared<OfflineDefaultsStore>(db);
    CameraAutomationCatalog catalog(SpaceStore{store, kCatalogSpace});
    CameraRecord camera = onvifCamera(kA, QStringLiteral("Front door"));
    camera.endpoint = device.url().toString();
    camera.profileToken = QStringLiteral("profile_1");

    const auto path = parseTopicPath(QStringLiteral("tns1:RuleEngine/CellMotionDetector/Motion"),
                                     {{QStringLiteral("tns1"), QStringLiteral("http://www.onvif.org/ver10/topics")}});
    ASSERT_TRUE(path);
    CameraEventRule rule(QUuid::createUuid(), kA, eventTypeID(*path), QStringLiteral("Motion at the door"));
    rule.phases = {CameraEventPhase::started};
    CameraActionDefinition action(QUuid::createUuid(), QStringLiteral("Notify"), CameraActionKind::url);
    action.requestURL = QStringLiteral("http://127.0.0.1:%1/hook").arg(server.serverPort());
    action.requestMethod = QStringLiteral("POST");
    action.requestBodyTemplate = QStringLiteral(R"({"camera":"{{camera.name}}","phase":"{{event.phase}}"})");
    ASSERT_TRUE(catalog.upsertAction(action));
    ASSERT_TRUE(catalog.upsertRule(rule));
    ASSERT_TRUE(catalog.upsertAssignment(CameraActionAssignment(QUuid::createUuid(), rule.id, action.id)));
    ASSERT_TRUE(catalog.setMonitoring(kA, true));

    CameraEventCoordinator::Dependencies dependencies;
    dependencies.makeOnvif = [](const QUrl& endpoint, const QString& username, const QString& password,
                                const QString& connectionID, std::vector<OnvifEventCameraBinding> bindings) {
        OnvifClient::Options options;
        options.certificatePins = std::make_shared<OnvifCertificatePins>(nullptr);
        auto client = std::make_shared<OnvifClient>(endpoint, username, password, std::move(options));
        return std::make_unique<OnvifCameraEventStream>(
            std::make_unique<OnvifEventStream>(client, connectionID, std::move(bindings), OnvifEventStream::Options{}));
    };
    dependencies.admissionStore = store;
    CameraEventCoordinator coordinator(catalog, std::move(dependencies));
    coordinator.configure({camera}, {}, {}, kCatalogSpace.rawValue, kDevice, {kDevice}, true);

    const auto succeeded = [&] {
        return std::any_of(catalog.history().begin(), catalog.history().end(), [](const CameraActionExecution& e) {
            return e.status == CameraActionExecution::Status::succeeded;
        });
    };
    ASSERT_TRUE(waitUntil(succeeded, 30000)) << (catalog.history().isEmpty() ? QString() : catalog.history().first().message).toStdString();
    EXPECT_EQ(coordinator.statuses().value(kA), QStringLiteral("Connected"));
    const QByteArray body = received.mid(received.indexOf("\r\n\r\n") + 4);
    EXPECT_TRUE(received.startsWith("POST /hook HTTP/1.1\r\n"));
    const QJsonObject json = QJsonDocument::fromJson(body).object();
    EXPECT_EQ(json.value(u"camera").toString(), QStringLiteral("Front door"));
    EXPECT_EQ(json.value(u"phase").toString(), QStringLiteral("started"));
    coordinator.stop();
    EXPECT_EQ(coordinator.statuses().value(kA), QStringLiteral("Monitoring stopped"));
}
