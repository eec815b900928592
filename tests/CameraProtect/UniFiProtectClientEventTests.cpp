#include "CameraProtect/UniFiProtectClient.h"

#include "FakeProtectConsole.h"
#include "Platform/DefaultsDatabase.h"
#include "Support/TestEnvironment.h"

#include <QCoro/QCoroSignal>
#include <QJsonArray>
#include <QTimer>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace std::chrono_literals;
using State = EventStreamStatus::State;

namespace {

template <typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> result;
    [](QCoro::Task<T> task, std::optional<T>& out) -> QCoro::Task<> { out.emplace(co_await std::move(task)); }(std::move(task), result);
    test::waitUntil([&] { return result.has_value(); }, 20000);
    EXPECT_TRUE(result.has_value()) << "the call did not finish";
    return std::move(*result);
}

const QUuid kSystemID(QStringLiteral("{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}"));
const QUuid kPorch(QStringLiteral("{11111111-1111-4111-8111-111111111111}"));

class UniFiProtectClientEventTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(console.isValid());
        auto database = DefaultsDatabase::open(test::temporaryHome() + QStringLiteral("/events-defaults.sqlite"));
        ASSERT_TRUE(database.has_value());
        pins = std::make_shared<UniFiProtectCertificatePins>(std::make_shared<OfflineDefaultsStore>(*database));
    }

    UniFiProtectSystemRecord system() const
    {
        UniFiProtectSystemRecord record;
        record.id = kSystemID;
        record.name = QStringLiteral("Console");
        record.host = QStringLiteral("127.0.0.1");
        record.port = console.port();
        record.apiKey = QStringLiteral("key-1");
        return record;
    }

    UniFiProtectClient::Options options()
    {
        UniFiProtectClient::Options made;
        made.pins = pins;
        made.pacer = &pacer;
        made.eventHub.sleep = [this](std::chrono::milliseconds duration) -> QCoro::Task<void> {
            sleeps.push_back(duration);
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(sleepsLong ? std::chrono::milliseconds(1h) : 5ms);
            co_await qCoro(&timer, &QTimer::timeout);
        };
        return made;
    }

    static std::vector<CameraRecord> cameras()
    {
        CameraRecord porch;
        porch.id = kPorch;
        UniFiProtectCameraReference reference;
        reference.systemID = kSystemID;
        reference.cameraID = QStringLiteral("cam1");
        porch.uniFiProtect = reference;
        CameraRecord plain;
        plain.id = QUuid::createUuid();
        return {porch, plain};
    }

    std::vector<EventStreamUpdate> until(UniFiProtectEventSubscription& stream, const std::function<bool(const EventStreamUpdate&)>& stop)
    {
        std::vector<EventStreamUpdate> seen;
        test::waitUntil(
            [&] {
                while (auto update = stream.takeUpdate()) {
                    seen.push_back(*update);
                    if (stop(seen.back()))
                        return true;
                }
                return false;
            },
            20000);
        return seen;
    }

    static std::function<bool(const EventStreamUpdate&)> statusIs(State state)
    {
        return [state](const EventStreamUpdate& update) {
            const auto* status = std::get_if<EventStreamStatus>(&update);
            return status && status->state == state;
        };
    }

    QWebSocket* serverFeed(const QString& name) const
    {
        for (auto it = console.connected.crbegin(); it != console.connected.crend(); ++it) {
            if ((*it)->requestUrl().path().endsWith(QStringLiteral("/subscribe/") + name))
                return *it;
        }
        return nullptr;
    }

    test::FakeProtectConsole console;
    std::shared_ptr<UniFiProtectCertificatePins> pins;
    UniFiProtectRequestPacer pacer;
    std::vector<std::chrono::milliseconds> sleeps;
    // The hub's waits between tries last an hour: only something that cuts them short reconnects.
    bool sleepsLong = false;
};

} // namespace

TEST_F(UniFiProtectClientEventTests, OpensBothFeedsOverPinnedTlsAndDeliversBaselineAndEvents)
{
    UniFiProtectClient client(system(), options());
    auto stream = client.eventUpdates(cameras());
    const auto opening = until(*stream, statusIs(State::connected));
    ASSERT_EQ(std::get<EventStreamStatus>(opening.back()).cameraIDs, std::vector<QUuid>{kPorch});
    std::vector<QString> fields;
    for (const auto& update : opening) {
        if (const auto* event = std::get_if<CameraEvent>(&update)) {
            EXPECT_EQ(event->phase, CameraEventPhase::initialized);
            EXPECT_EQ(event->connectionID, QStringLiteral("6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B"));
            fields.push_back(*event->propertyID);
        }
    }
    EXPECT_EQ(fields, (std::vector<QString>{"featureFlags", "mac", "name", "state"}));

    for (const QByteArray& feed : {QByteArray("events"), QByteArray("devices")}) {
        const auto upgrades = console.requests("GET", "/proxy/protect/integration/v1/subscribe/" + feed);
        ASSERT_EQ(upgrades.size(), 1) << feed.constData();
        EXPECT_EQ(upgrades[0].header("X-API-KEY"), QByteArray("key-1"));
        EXPECT_FALSE(upgrades[0].header("Cookie").has_value());
    }
    // The first connection pinned the console's leaf.
    EXPECT_TRUE(pins->certificate(QStringLiteral("127.0.0.1"), console.port()).has_value());

    ASSERT_NE(serverFeed(QStringLiteral("events")), nullptr);
    serverFeed(QStringLiteral("events"))
        ->sendTextMessage(QStringLiteral(R"({"type":"add","item":{"id":"e1","device":"cam1","type":"motion","start":1700000000000}})"));
    const auto live = until(*stream, [](const EventStreamUpdate& update) { return std::holds_alternative<CameraEvent>(update); });
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(std::get<CameraEvent>(live[1]).cameraID, kPorch);
    EXPECT_EQ(std::get<CameraEvent>(live[1]).typeName, QStringLiteral("Motion"));

    // Another certificate on reconnect: refused before the key is sent.
    const qsizetype upgradesBefore = console.requests("GET", "/proxy/protect/integration/v1/subscribe/events").size();
    console.swapCertificate();
    serverFeed(QStringLiteral("devices"))->close(QWebSocketProtocol::CloseCodeGoingAway);
    const auto refused = until(*stream, [](const EventStreamUpdate& update) {
        const auto* status = std::get_if<EventStreamStatus>(&update);
        return status && status->message.contains(QStringLiteral("certificate"));
    });
    EXPECT_EQ(std::get<EventStreamStatus>(refused.back()).message,
              QStringLiteral("The Protect event connection stopped. Camera state is stale. The certificate of 127.0.0.1 has changed."));
    EXPECT_EQ(console.requests("GET", "/proxy/protect/integration/v1/subscribe/events").size(), upgradesBefore);
}

TEST_F(UniFiProtectClientEventTests, NoBoundCameraGivesOneStoppedStatus)
{
    UniFiProtectClient client(system(), options());
    auto stream = client.eventUpdates({cameras()[1]});
    const auto only = stream->takeUpdate();
    ASSERT_TRUE(only.has_value());
    EXPECT_EQ(std::get<EventStreamStatus>(*only),
              (EventStreamStatus{State::stopped, QStringLiteral("No cameras are assigned to this Protect system."), {}}));
    EXPECT_FALSE(stream->takeUpdate().has_value());
    EXPECT_TRUE(stream->isFinished());
    EXPECT_EQ(client.eventHub(), nullptr);
    EXPECT_EQ(console.requestCount(), 0);
}

TEST_F(UniFiProtectClientEventTests, RefusedSubscriptionNeverLatchesAndLimitedOneCoolsDown)
{
    struct Case {
        int status;
        QString message;
        bool latched;
        QByteArray retryAfter;
        std::optional<double> wait;
    };
    const QString limited = QStringLiteral("127.0.0.1:%1 is limiting event subscriptions. Orlentis waits until ").arg(console.port());
    const Case cases[] = {
        {403, QStringLiteral("Protect refused the event subscription (HTTP 403). Check the API key's event access."), false, {},
         std::nullopt},
        {429, limited, false, "120", 120},
        {429, limited, false, "5", 60},
        {429, limited, false, {}, 300},
    };
    for (const Case& c : cases) {
        console.handshakeStatus = c.status;
        // Qt hides the refused upgrade's headers; the console repeats them to a plain GET.
        console.override = [&c](const test::CapturedRequest& request) -> std::optional<test::FakeAnswer> {
            if (c.status != 429 || !request.target.startsWith("/proxy/protect/integration/v1/subscribe/"))
                return std::nullopt;
            test::FakeAnswer answer = test::FakeAnswer::json(429, "{}");
            if (!c.retryAfter.isEmpty())
                answer.headers.append({"retry-after", c.retryAfter});
            return answer;
        };
        UniFiProtectClient client(system(), options());
        auto stream = client.eventUpdates(cameras());
        // The refusal, then a later attempt fails at once with the stored sentence.
        const auto seen = until(*stream, [&](const EventStreamUpdate& update) {
            const auto* status = std::get_if<EventStreamStatus>(&update);
            return status && status->state == State::gap && status->message.contains(c.message);
        });
        ASSERT_FALSE(seen.empty()) << c.status;
        EXPECT_TRUE(statusIs(State::gap)(seen.back())) << c.status;
        EXPECT_EQ(client.authenticationFailure().has_value(), c.latched) << c.status;
        ASSERT_EQ(client.nextRequestDate().has_value(), c.wait.has_value()) << c.status;
        if (!c.wait)
            continue;
        const double wait = client.nextRequestDate()->secondsSince(nimbra::Date::now());
        EXPECT_GT(wait, *c.wait - 30) << c.status << " " << c.retryAfter.constData();
        EXPECT_LE(wait, *c.wait) << c.status << " " << c.retryAfter.constData();
    }
}

TEST_F(UniFiProtectClientEventTests, NewConnectionSettingsReconnectFromConnecting)
{
    UniFiProtectClient client(system(), options());
    auto stream = client.eventUpdates(cameras());
    until(*stream, statusIs(State::connected));
    const int firstGeneration = int(client.eventHub()->generation());
    UniFiProtectSystemRecord edited = system();
    edited.name = QStringLiteral("Renamed");
    client.update(edited);
    EXPECT_EQ(client.eventHub()->generation(), firstGeneration);

    // A new key: the console knows it too.
    console.override = [](const test::CapturedRequest& request) -> std::optional<test::FakeAnswer> {
        if (request.header("X-API-KEY") != QByteArray("key-2"))
            return std::nullopt;
        return test::FakeAnswer::json(200, R"([{"id":"cam1","name":"Porch"}])");
    };
    edited.apiKey = QStringLiteral("key-2");
    client.update(edited);
    const auto seen = until(*stream, statusIs(State::connected));
    ASSERT_FALSE(seen.empty());

    EXPECT_EQ(std::get<EventStreamStatus>(seen.front()).message, QStringLiteral("Connecting to Protect events."));
    EXPECT_TRUE(statusIs(State::connected)(seen.back()));
    const auto upgrades = console.requests("GET", "/proxy/protect/integration/v1/subscribe/events");
    ASSERT_EQ(upgrades.size(), 2);
    EXPECT_EQ(upgrades[1].header("X-API-KEY"), QByteArray("key-2"));
    EXPECT_GT(client.eventHub()->generation(), firstGeneration);
    EXPECT_EQ(console.requests("GET", "/proxy/protect/integration/v1/subscribe/devices").size(), 2);
}

TEST_F(UniFiProtectClientEventTests, LocalAccountRefusedByIntegrationReadsEventsFromUpdates)
{
    UniFiProtectSystemRecord local = system();
    local.apiKey.reset();
    local.username = QStringLiteral("admin");
    local.password = QStringLiteral("secret");
    UniFiProtectClient client(local, options());
    auto stream = client.eventUpdates(cameras());
    const auto opening = until(*stream, statusIs(State::connected));
    ASSERT_FALSE(opening.empty());
    ASSERT_TRUE(statusIs(State::connected)(opening.back()));
    // The camera list gives the devices' starting state, as the integration list would.
    std::vector<QString> fields;
    for (const auto& update : opening) {
        if (const auto* event = std::get_if<CameraEvent>(&update))
            fields.push_back(event->propertyID.value_or(QString()));
    }
    EXPECT_EQ(fields, (std::vector<QString>{"mac", "name", "state"}));
    // The integration socket refused the session (401), and nothing latched.
    ASSERT_EQ(console.requests("GET", "/proxy/protect/integration/v1/subscribe/events").size(), 1);
    EXPECT_TRUE(client.readsEventsFromUpdates());
    EXPECT_FALSE(client.authenticationFailure().has_value());
    EXPECT_FALSE(client.nextRequestDate().has_value());
    const auto updates = console.requests("GET", "/proxy/protect/ws/updates");
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(updates[0].header("Cookie"), QByteArray(test::FakeProtectConsole::kCookie));
    EXPECT_EQ(updates[0].header("X-CSRF-Token"), QByteArray("csrf-2"));

    // Motion, a smart detection and a ring, both frames deflated as consoles send them; the
    // update carries only the id and the end.
    QWebSocket* feed = console.connected.last();
    const auto packet = [](const char* action, const char* id, const QJsonObject& data) {
        return test::FakeProtectConsole::updatesPacket(
            QJsonObject{{"action", action}, {"newUpdateId", "n"}, {"modelKey", "event"}, {"id", id}}, data, true);
    };
    feed->sendBinaryMessage(test::FakeProtectConsole::updatesPacket(QJsonObject{{"action", "update"}, {"modelKey", "camera"}, {"id", "cam1"}},
                                                                     QJsonObject{{"isMotionDetected", true}}, true));
    feed->sendBinaryMessage(packet("add", "e1", {{"type", "motion"}, {"camera", "cam1"}, {"start", qint64(1700000000000)}}));
    feed->sendBinaryMessage(packet("add", "e2", {{"type", "smartDetectZone"}, {"camera", "cam1"}, {"start", qint64(1700000001000)},
                                                 {"smartDetectTypes", QJsonArray{"person"}}}));
    feed->sendBinaryMessage(packet("add", "e3", {{"type", "ring"}, {"camera", "cam1"}, {"start", qint64(1700000002000)}}));
    feed->sendBinaryMessage(packet("update", "e1", {{"end", qint64(1700000005000)}}));
    std::vector<CameraEvent> seen;
    test::waitUntil(
        [&] {
            while (auto update = stream->takeUpdate()) {
                if (const auto* event = std::get_if<CameraEvent>(&*update))
                    seen.push_back(*event);
            }
            return seen.size() >= 4;
        },
        10000);
    ASSERT_EQ(seen.size(), 4u);
    for (const auto& event : seen)
        EXPECT_EQ(event.cameraID, kPorch);
    EXPECT_EQ(seen[0].typeName, QStringLiteral("Motion"));
    EXPECT_EQ(seen[0].phase, CameraEventPhase::started);
    EXPECT_EQ(seen[1].typeName, QStringLiteral("Smart detection"));
    EXPECT_EQ(seen[2].typeName, QStringLiteral("Doorbell ring"));
    EXPECT_EQ(seen[3].typeName, QStringLiteral("Motion"));
    EXPECT_EQ(seen[3].phase, CameraEventPhase::ended);

    // A camera going offline is a device change against the state its camera list gave; the
    // statistics beside it are not.
    feed->sendBinaryMessage(test::FakeProtectConsole::updatesPacket(
        QJsonObject{{"action", "update"}, {"modelKey", "camera"}, {"id", "cam1"}},
        QJsonObject{{"state", "DISCONNECTED"}, {"stats", QJsonObject{{"rxBytes", 12345}}}}, true));
    std::vector<CameraEvent> changes;
    test::waitUntil(
        [&] {
            while (auto update = stream->takeUpdate()) {
                if (const auto* event = std::get_if<CameraEvent>(&*update))
                    changes.push_back(*event);
            }
            return !changes.empty();
        },
        10000);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].cameraID, kPorch);
    EXPECT_EQ(changes[0].propertyID, std::optional(QStringLiteral("state")));
    EXPECT_EQ(changes[0].phase, CameraEventPhase::updated);
    ASSERT_NE(changes[0].payload.object(), nullptr);
    EXPECT_EQ(changes[0].payload.object()->at(QStringLiteral("value")), EventValue(QStringLiteral("DISCONNECTED")));
    EXPECT_EQ(changes[0].payload.object()->at(QStringLiteral("previousValue")), EventValue(QStringLiteral("CONNECTED")));
    // The connect loaded the camera list once.
    EXPECT_EQ(console.requests("GET", "/proxy/protect/api/bootstrap").size(), 1);

    // The camera list and the stream addresses go on.
    const auto listed = await(client.cameraCandidates(true));
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(listed->size(), 2);
    UniFiProtectCameraReference porch;
    porch.systemID = kSystemID;
    porch.cameraID = QStringLiteral("cam1");
    const auto address = await(client.streamURL(porch, true));
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(address->host(), QStringLiteral("127.0.0.1"));
}

TEST_F(UniFiProtectClientEventTests, ASilentUpdatesSocketReconnectsAfterOneFreshCameraList)
{
    UniFiProtectSystemRecord local = system();
    local.apiKey.reset();
    local.username = QStringLiteral("admin");
    local.password = QStringLiteral("secret");
    UniFiProtectClient::Options withSilence = options();
    withSilence.realtimeSilenceTimeout = 400ms;
    UniFiProtectClient client(local, withSilence);
    auto stream = client.eventUpdates(cameras());
    ASSERT_TRUE(statusIs(State::connected)(until(*stream, statusIs(State::connected)).back()));
    EXPECT_EQ(console.requests("GET", "/proxy/protect/api/bootstrap").size(), 1);

    // The console answers pings and sends nothing: the silence ends the socket, and the next one
    // starts from a new list's lastUpdateId, loaded once.
    ASSERT_TRUE(test::waitUntil([&] { return console.requests("GET", "/proxy/protect/ws/updates").size() >= 2; }, 10000));
    const auto updates = console.requests("GET", "/proxy/protect/ws/updates");
    EXPECT_TRUE(updates[0].target.contains("lastUpdateId=u-1"));
    EXPECT_TRUE(updates[1].target.contains("lastUpdateId=u-2"));
    EXPECT_EQ(console.requests("GET", "/proxy/protect/api/bootstrap").size(), 2);
}

// A console down for long has the event connection waiting out a long backoff; once the console
// answers again (a camera's read), the connection comes back with the pictures, not a minute later.
TEST_F(UniFiProtectClientEventTests, TheEventConnectionComesBackAsSoonAsTheConsoleAnswersAgain)
{
    sleepsLong = true;
    auto clock = std::make_shared<nimbra::ManualWallClock>(nimbra::Date::now());
    UniFiProtectClient::Options withClock = options();
    withClock.clock = clock;
    UniFiProtectClient client(system(), withClock);
    console.server->stop();
    ASSERT_FALSE(await(client.bootstrap(true)));
    auto stream = client.eventUpdates(cameras());
    ASSERT_TRUE(statusIs(State::gap)(until(*stream, statusIs(State::gap)).back()));
    ASSERT_TRUE(test::waitUntil([&] { return !sleeps.empty(); }));

    ASSERT_TRUE(console.server->start());
    clock->advance(UniFiProtectClient::kUnreachableCooldown + 1);
    ASSERT_TRUE(await(client.bootstrap(true)));
    const auto seen = until(*stream, statusIs(State::connected));
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(statusIs(State::connected)(seen.back()));
}

// A camera the console lists as disconnected is read again only now and then; the devices feed
// telling that it connected has it read at once, and its views told to try again.
TEST_F(UniFiProtectClientEventTests, ACameraConnectingOnTheDevicesFeedIsReadAgainAtOnce)
{
    auto clock = std::make_shared<nimbra::ManualWallClock>(nimbra::Date::fromSecondsSinceReferenceDate(8e8));
    auto made = options();
    made.clock = clock;
    UniFiProtectClient client(system(), made);
    QStringList listed;
    QObject::connect(&client, &UniFiProtectClient::camerasListed, &client, [&](const QStringList& ids) { listed += ids; });
    auto stream = client.eventUpdates(cameras());
    until(*stream, statusIs(State::connected));

    console.cameras[0].insert(QStringLiteral("state"), QStringLiteral("DISCONNECTED"));
    ASSERT_NE(serverFeed(QStringLiteral("devices")), nullptr);
    const auto sendState = [&](const QString& state) {
        serverFeed(QStringLiteral("devices"))
            ->sendTextMessage(QStringLiteral(R"({"type":"update","item":{"id":"cam1","modelKey":"camera","state":"%1"}})").arg(state));
    };
    sendState(QStringLiteral("DISCONNECTED"));
    const auto stateEvent = [](const EventStreamUpdate& update) {
        const auto* event = std::get_if<CameraEvent>(&update);
        return event && event->propertyID == QStringLiteral("state");
    };
    until(*stream, stateEvent);
    UniFiProtectCameraReference porch = *cameras()[0].uniFiProtect;
    porch.channelID = 0;
    const auto disconnected = await(client.streamEndpoint(porch, false));
    ASSERT_FALSE(disconnected);
    EXPECT_TRUE(disconnected.error().sentence().contains(QStringLiteral("is disconnected"))) << disconnected.error().sentence().toStdString();
    // The list read that follows a camera's read settles.
    test::waitUntil([] { return false; }, 500);
    const QByteArray documentPath = "/proxy/protect/integration/v1/cameras/cam1";
    const auto documentReads = console.requests("GET", documentPath).size();
    // Asked again at once, it answers from that read.
    EXPECT_FALSE(await(client.streamEndpoint(porch, false)));
    EXPECT_EQ(console.requests("GET", documentPath).size(), documentReads);
    // The person's Retry reads it at once.
    client.readAgainNow(porch);
    EXPECT_FALSE(await(client.streamEndpoint(porch, false)));
    EXPECT_EQ(console.requests("GET", documentPath).size(), documentReads + 1);

    console.cameras[0].insert(QStringLiteral("state"), QStringLiteral("CONNECTED"));
    listed.clear();
    sendState(QStringLiteral("CONNECTED"));
    EXPECT_TRUE(test::waitUntil([&] { return listed.contains(QStringLiteral("cam1")); }, 5000)) << "its views were not told";
    const auto connected = await(client.streamEndpoint(porch, false));
    EXPECT_TRUE(connected) << connected.error().sentence().toStdString();
    EXPECT_EQ(console.requests("GET", documentPath).size(), documentReads + 2);
}
