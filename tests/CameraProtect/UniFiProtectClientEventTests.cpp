#include "CameraProtect/UniFiProtectClient.h"

#include "FakeProtectConsole.h"
#include "Platform/DefaultsDatabase.h"
#include "Support/TestEnvironment.h"

#include <QCoro/QCoroSignal>
#include <QTimer>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace std::chrono_literals;
using State = EventStreamStatus::State;

namespace {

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
            timer.start(5ms);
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

TEST_F(UniFiProtectClientEventTests, RefusedSubscriptionLatchesAndLimitedOneCoolsDown)
{
    struct Case {
        int status;
        QString message;
        bool latched;
        QByteArray retryAfter;
        double wait;
    };
    const QString limited = QStringLiteral("Protect is limiting event subscriptions. Orlentis will wait before reconnecting.");
    const Case cases[] = {
        {403, QStringLiteral("Protect rejected the event subscription (HTTP 403). Check event access and retry authentication."), true,
         {}, 60},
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
        ASSERT_TRUE(client.nextRequestDate().has_value()) << c.status;
        const double wait = client.nextRequestDate()->secondsSince(nimbra::Date::now());
        EXPECT_GT(wait, c.wait - 30) << c.status << " " << c.retryAfter.constData();
        EXPECT_LE(wait, c.wait) << c.status << " " << c.retryAfter.constData();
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
