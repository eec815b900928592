#include "CameraProtect/UniFiProtectEventHub.h"

#include "Support/TestEnvironment.h"

#include <QCoro/QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace std::chrono_literals;
using State = EventStreamStatus::State;

namespace {

const QUuid kCameraA(QStringLiteral("{11111111-1111-4111-8111-111111111111}"));
const QUuid kCameraB(QStringLiteral("{22222222-2222-4222-8222-222222222222}"));
const QString kConnection = QStringLiteral("6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B");

// Both integration feeds on 127.0.0.1, plain websockets. Each accepted TCP socket is handed to a
// QWebSocketServer; `silent` stops reading it, so pings go unanswered. The close code each feed
// received from the client is kept.
class FakeEventFeeds {
public:
    struct Feed {
        QPointer<QWebSocket> socket;
        QPointer<QTcpSocket> tcp;
        QString path;
        std::optional<int> closeCode;
    };

    FakeEventFeeds()
    {
        tcp.listen(QHostAddress::LocalHost);
        QObject::connect(&tcp, &QTcpServer::newConnection, &tcp, [this] {
            while (QTcpSocket* socket = tcp.nextPendingConnection()) {
                if (dropOnAccept) {
                    socket->abort();
                    socket->deleteLater();
                    continue;
                }
                pendingTcp.append(socket);
                sockets.handleConnection(socket);
            }
        });
        QObject::connect(&sockets, &QWebSocketServer::newConnection, &sockets, [this] {
            while (QWebSocket* socket = sockets.nextPendingConnection()) {
                auto feed = std::make_shared<Feed>();
                feed->socket = socket;
                feed->path = socket->requestUrl().path();
                feed->tcp = pendingTcp.isEmpty() ? nullptr : pendingTcp.takeFirst();
                QObject::connect(socket, &QWebSocket::disconnected, socket, [feed, socket] { feed->closeCode = socket->closeCode(); });
                feeds.append(feed);
                // Long enough for the client's opening pings, so it does start listening.
                if (closeAfterAccept)
                    QTimer::singleShot(300ms, socket, [socket] { socket->close(QWebSocketProtocol::CloseCodeGoingAway); });
            }
        });
    }

    QUrl url(const QString& name) const
    {
        return QUrl(QStringLiteral("ws://127.0.0.1:%1/proxy/protect/integration/v1/subscribe/%2").arg(tcp.serverPort()).arg(name));
    }

    std::shared_ptr<Feed> latest(const QString& name) const
    {
        for (auto it = feeds.crbegin(); it != feeds.crend(); ++it) {
            if ((*it)->path.endsWith(QStringLiteral("/") + name))
                return *it;
        }
        return nullptr;
    }

    void send(const QString& name, const QByteArray& json) { latest(name)->socket->sendTextMessage(QString::fromUtf8(json)); }

    QTcpServer tcp;
    QWebSocketServer sockets{QStringLiteral("feeds"), QWebSocketServer::NonSecureMode};
    QList<QTcpSocket*> pendingTcp;
    QList<std::shared_ptr<Feed>> feeds;
    bool dropOnAccept = false;
    bool closeAfterAccept = false;
};

QJsonObject cameraObject(const QString& id, int fields)
{
    QJsonObject made{{QStringLiteral("id"), id}, {QStringLiteral("modelKey"), QStringLiteral("camera")}};
    for (int i = 0; i < fields; ++i)
        made.insert(QStringLiteral("field%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("value %1").arg(i));
    return made;
}

class UniFiProtectEventHubTests : public ::testing::Test {
protected:
    UniFiProtectEventHub::Options hubOptions()
    {
        UniFiProtectEventHub::Options options;
        options.monotonicClock = monotonic;
        options.sleep = [this](std::chrono::milliseconds duration) -> QCoro::Task<void> {
            sleeps.push_back(std::chrono::duration_cast<std::chrono::seconds>(duration));
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(5ms);
            co_await qCoro(&timer, &QTimer::timeout);
        };
        return options;
    }

    std::unique_ptr<UniFiProtectEventHub> makeHub()
    {
        return std::make_unique<UniFiProtectEventHub>(
            kConnection,
            [this]() -> QCoro::Task<UniFiProtectEventHub::ConnectResult> {
                ++opens;
                if (refuse)
                    co_return std::unexpected(UniFiProtectError(OrlentisError::failed(QStringLiteral("Refused."))));
                auto connection = std::make_shared<UniFiProtectEventConnection>(connectionOptions);
                connection->open(QNetworkRequest(feeds.url(QStringLiteral("events"))), QNetworkRequest(feeds.url(QStringLiteral("devices"))));
                const QString error = co_await qCoro(connection.get(), &UniFiProtectEventConnection::opened);
                if (!error.isEmpty())
                    co_return std::unexpected(UniFiProtectError(OrlentisError::failed(error)));
                std::vector<EventValue> list;
                for (const QJsonValue& value : baseline)
                    list.push_back(*EventValue::fromJson(value));
                connection->setBaseline(std::move(list));
                co_return UniFiProtectEventHub::Opened{connection};
            },
            hubOptions());
    }

    // Waits for and collects updates until `stop` holds for the last one.
    std::vector<EventStreamUpdate> collect(UniFiProtectEventSubscription& stream, const std::function<bool(const EventStreamUpdate&)>& stop)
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

    static std::function<bool(const EventStreamUpdate&)> statusIs(State state, const QString& message = {})
    {
        return [state, message](const EventStreamUpdate& update) {
            const auto* status = std::get_if<EventStreamStatus>(&update);
            return status && status->state == state && (message.isEmpty() || status->message == message);
        };
    }

    static std::vector<EventStreamStatus> statuses(const std::vector<EventStreamUpdate>& updates)
    {
        std::vector<EventStreamStatus> found;
        for (const auto& update : updates) {
            if (const auto* status = std::get_if<EventStreamStatus>(&update))
                found.push_back(*status);
        }
        return found;
    }

    FakeEventFeeds feeds;
    UniFiProtectEventConnection::Options connectionOptions;
    std::shared_ptr<nimbra::ManualMonotonicClock> monotonic = std::make_shared<nimbra::ManualMonotonicClock>();
    std::vector<std::chrono::seconds> sleeps;
    QJsonArray baseline{cameraObject(QStringLiteral("cam1"), 2), cameraObject(QStringLiteral("cam9"), 2)};
    int opens = 0;
    bool refuse = false;
    const UniFiProtectEventHub::Bindings bindings{{QStringLiteral("cam1"), {kCameraA}}};
};

} // namespace

TEST_F(UniFiProtectEventHubTests, ReplayGivesExactlyTheExpectedUpdates)
{
    auto hub = makeHub();
    auto stream = hub->subscribe(bindings);
    const auto connecting = collect(*stream, statusIs(State::connected));
    // connecting (stored), connecting (loop), the baseline's two fields as pairs, connected.
    ASSERT_EQ(connecting.size(), 7u);
    EXPECT_EQ(std::get<EventStreamStatus>(connecting[0]),
              (EventStreamStatus{State::connecting, QStringLiteral("Connecting to Protect events."), {kCameraA}}));
    for (size_t i : {3u, 5u}) {
        const auto& event = std::get<CameraEvent>(connecting[i]);
        EXPECT_EQ(event.phase, CameraEventPhase::initialized);
        EXPECT_EQ(event.operation, std::optional(QStringLiteral("baseline")));
        EXPECT_EQ(event.cameraID, kCameraA);
    }
    EXPECT_EQ(std::get<EventStreamStatus>(connecting[6]).message, QStringLiteral("Receiving Protect events and device changes."));

    feeds.send(QStringLiteral("events"), R"({"type":"add","item":{"id":"e1","device":"cam1","type":"motion","start":1700000000000}})");
    // The end of an occurrence of a camera nobody watches: no gap.
    feeds.send(QStringLiteral("events"), R"({"type":"update","item":{"id":"other","end":1700000001000}})");
    feeds.send(QStringLiteral("events"), R"({"type":"update","item":{"id":"e1","end":1700000005000}})");
    feeds.send(QStringLiteral("devices"), R"({"type":"update","item":{"id":"cam1","field00":"changed"}})");
    const auto live = collect(*stream, [](const EventStreamUpdate& update) {
        const auto* event = std::get_if<CameraEvent>(&update);
        return event && event->propertyID == std::optional(QStringLiteral("field00"));
    });
    ASSERT_EQ(live.size(), 6u);
    EXPECT_EQ(std::get<EventStreamDescriptorUpdate>(live[0]).descriptor.id,
              QStringLiteral("v1:a76fb8239f12b267cc3a8ec733c9fec978bcefdc368fa72a52c979687ae67a66"));
    EXPECT_EQ(std::get<CameraEvent>(live[1]).phase, CameraEventPhase::started);
    const auto& ended = std::get<CameraEvent>(live[3]);
    EXPECT_EQ(ended.phase, CameraEventPhase::ended);
    EXPECT_EQ(ended.payload[QStringLiteral("start")], std::optional(EventValue(1700000000000.0)));
    EXPECT_EQ(std::get<CameraEvent>(live[5]).phase, CameraEventPhase::updated);
    EXPECT_TRUE(statuses(live).empty());

    // A message that cannot be read is one gap, and the next one is delivered.
    feeds.send(QStringLiteral("events"), R"({"type":"add"})");
    feeds.send(QStringLiteral("events"), R"({"type":"add","item":{"id":"r1","device":"cam1","type":"ring"}})");
    const auto after = collect(*stream, [](const EventStreamUpdate& update) { return std::holds_alternative<CameraEvent>(update); });
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(std::get<EventStreamStatus>(after[0]).message,
              QStringLiteral("A Protect event could not be read. Protect sent an invalid event message."));
}

TEST_F(UniFiProtectEventHubTests, ServerCloseClosesBothWith1001ThenReconnectsAfterTwoSeconds)
{
    auto hub = makeHub();
    auto stream = hub->subscribe(bindings);
    collect(*stream, statusIs(State::connected));
    const auto devices = feeds.latest(QStringLiteral("devices"));
    feeds.latest(QStringLiteral("events"))->socket->close(QWebSocketProtocol::CloseCodeGoingAway);
    const auto seen = collect(*stream, statusIs(State::connected));
    const auto found = statuses(seen);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].state, State::gap);
    EXPECT_EQ(found[0].message, QStringLiteral("The Protect event connection stopped. Camera state is stale. "
                                               "The Protect console closed the event connection."));
    EXPECT_EQ(found[1].message, QStringLiteral("Reconnecting to Protect events. Missed events cannot be recovered."));
    EXPECT_EQ(sleeps, std::vector<std::chrono::seconds>{2s});
    ASSERT_TRUE(test::waitUntil([&] { return devices->closeCode.has_value(); }));
    EXPECT_EQ(devices->closeCode, std::optional(1001));
    EXPECT_EQ(opens, 2);
}

TEST_F(UniFiProtectEventHubTests, OversizedMessageEndsListening)
{
    auto hub = makeHub();
    auto stream = hub->subscribe(bindings);
    collect(*stream, statusIs(State::connected));
    feeds.latest(QStringLiteral("events"))->socket->sendTextMessage(QString(1024 * 1024 + 1, u'a'));
    const auto seen = collect(*stream, statusIs(State::gap));
    EXPECT_EQ(std::get<EventStreamStatus>(seen.back()).message,
              QStringLiteral("The Protect event connection stopped. Camera state is stale. "
                             "The Protect event exceeds the supported message size."));
}

TEST_F(UniFiProtectEventHubTests, SilentServerTripsThePongDeadline)
{
    connectionOptions.keepAliveInterval = 200ms;
    connectionOptions.pongTimeout = 1000ms;
    auto hub = makeHub();
    auto stream = hub->subscribe(bindings);
    collect(*stream, statusIs(State::connected));
    for (const auto& feed : feeds.feeds)
        QObject::disconnect(feed->tcp, &QIODevice::readyRead, nullptr, nullptr);
    const auto seen = collect(*stream, statusIs(State::gap));
    EXPECT_EQ(std::get<EventStreamStatus>(seen.back()).message,
              QStringLiteral("The Protect event connection stopped. Camera state is stale. The Protect console stopped answering."));
}

TEST_F(UniFiProtectEventHubTests, RefusedOpensBackOffUpToAMinute)
{
    refuse = true;
    auto hub = makeHub();
    auto stream = hub->subscribe(bindings);
    test::waitUntil([&] { return sleeps.size() >= 7; }, 20000);
    hub.reset();
    ASSERT_GE(sleeps.size(), 7u);
    sleeps.resize(7);
    EXPECT_EQ(sleeps, (std::vector<std::chrono::seconds>{2s, 4s, 8s, 16s, 32s, 60s, 60s}));
    std::vector<EventStreamUpdate> seen;
    while (auto update = stream->takeUpdate())
        seen.push_back(*update);
    const auto found = statuses(seen);
    ASSERT_GE(found.size(), 5u);
    EXPECT_EQ(found[1].state, State::connecting);
    EXPECT_EQ(found[2].message, QStringLiteral("The Protect event connection stopped. Camera state is stale. Refused."));
    EXPECT_EQ(found[3].state, State::reconnecting);
}

TEST_F(UniFiProtectEventHubTests, AcceptThenDropBacksOffUntilAConnectionLastsAMinute)
{
    feeds.closeAfterAccept = true;
    auto hub = makeHub();
    auto stream = hub->subscribe(bindings);
    test::waitUntil([&] { return sleeps.size() >= 3; }, 20000);
    ASSERT_GE(sleeps.size(), 3u);
    EXPECT_EQ(std::vector(sleeps.begin(), sleeps.begin() + 3), (std::vector<std::chrono::seconds>{2s, 4s, 8s}));

    // A connection that stays up for a minute starts the waits over.
    feeds.closeAfterAccept = false;
    const int dropped = opens;
    ASSERT_TRUE(test::waitUntil([&] { return opens > dropped && hub->status().state == State::connected; }, 20000));
    monotonic->advance(61s);
    const size_t before = sleeps.size();
    feeds.latest(QStringLiteral("events"))->socket->close(QWebSocketProtocol::CloseCodeGoingAway);
    test::waitUntil([&] { return sleeps.size() > before; });
    ASSERT_GT(sleeps.size(), before);
    EXPECT_EQ(sleeps[before], 2s);
}

TEST_F(UniFiProtectEventHubTests, IdleHubStartsOverAtConnecting)
{
    auto hub = makeHub();
    auto stream = hub->subscribe(bindings);
    collect(*stream, statusIs(State::connected));
    const auto events = feeds.latest(QStringLiteral("events"));
    stream.reset();
    ASSERT_TRUE(test::waitUntil([&] { return events->closeCode.has_value(); }));
    EXPECT_EQ(events->closeCode, std::optional(1001));
    EXPECT_FALSE(hub->isRunning());

    auto next = hub->subscribe({{QStringLiteral("cam1"), {kCameraB}}});
    const auto first = next->takeUpdate();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(std::get<EventStreamStatus>(*first), (EventStreamStatus{State::connecting, QStringLiteral("Connecting to Protect events."), {kCameraB}}));
}

TEST_F(UniFiProtectEventHubTests, SubscribersGetOnlyTheirOwnCameras)
{
    auto hub = makeHub();
    auto first = hub->subscribe(bindings);
    auto second = hub->subscribe({{QStringLiteral("cam1"), {kCameraB}}});
    collect(*first, statusIs(State::connected));
    collect(*second, statusIs(State::connected));
    feeds.send(QStringLiteral("events"), R"({"type":"add","item":{"id":"r1","device":"cam1","type":"ring"}})");
    for (auto* stream : {first.get(), second.get()}) {
        const auto seen = collect(*stream, [](const EventStreamUpdate& update) { return std::holds_alternative<CameraEvent>(update); });
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(std::get<CameraEvent>(seen[1]).cameraID, stream == first.get() ? kCameraA : kCameraB);
    }
}

TEST_F(UniFiProtectEventHubTests, LargeBaselineReachesASlowConsumerWhole)
{
    baseline = QJsonArray();
    for (int i = 0; i < 20; ++i)
        baseline.append(cameraObject(QStringLiteral("cam%1").arg(i), 15));
    UniFiProtectEventHub::Bindings all;
    for (int i = 0; i < 20; ++i)
        all[QStringLiteral("cam%1").arg(i)] = {QUuid::createUuid()};
    auto hub = makeHub();
    auto stream = hub->subscribe(all);
    // Nobody reads until the connection is up and a few live messages have arrived.
    ASSERT_TRUE(test::waitUntil([&] { return hub->status().state == State::connected; }, 20000));
    feeds.send(QStringLiteral("devices"), R"({"type":"update","item":{"id":"cam0","field00":"changed"}})");
    ASSERT_TRUE(test::waitUntil([&] { return stream->bufferedCount() >= 2 + 600 + 1 + 2; }));
    size_t descriptors = 0;
    size_t events = 0;
    while (auto update = stream->takeUpdate()) {
        descriptors += std::holds_alternative<EventStreamDescriptorUpdate>(*update);
        events += std::holds_alternative<CameraEvent>(*update);
        if (const auto* status = std::get_if<EventStreamStatus>(&*update)) {
            EXPECT_NE(status->message, UniFiProtectEventSubscription::bufferFilledText());
        }
    }
    EXPECT_EQ(descriptors, 301u);
    EXPECT_EQ(events, 301u);
}

TEST(UniFiProtectEventSubscription, OverflowDropsWholeBatchesAndReportsOncePerEpisode)
{
    UniFiProtectEventSubscription stream({kCameraA}, nullptr);
    const auto pair = [](int n) {
        CameraEvent event;
        event.cameraID = kCameraA;
        event.typeName = QString::number(n);
        return std::vector<EventStreamUpdate>{EventStreamDescriptorUpdate{kCameraA, {}}, event};
    };
    for (int i = 0; i < 300; ++i)
        stream.push(pair(i));
    // 128 pairs fit; the oldest whole pairs went, and one report stands first.
    const auto report = stream.takeUpdate();
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(std::get<EventStreamStatus>(*report),
              (EventStreamStatus{State::gap, QStringLiteral("The Protect event buffer filled. Some updates were dropped."), {kCameraA}}));
    int reports = 0;
    std::vector<QString> names;
    for (int i = 300; i < 400; ++i)
        stream.push(pair(i));
    while (auto update = stream.takeUpdate()) {
        if (std::holds_alternative<EventStreamStatus>(*update)) {
            ++reports;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<EventStreamDescriptorUpdate>(*update));
        const auto event = stream.takeUpdate();
        ASSERT_TRUE(event && std::holds_alternative<CameraEvent>(*event));
        names.push_back(std::get<CameraEvent>(*event).typeName);
    }
    EXPECT_EQ(reports, 0);
    ASSERT_EQ(names.size(), 128u);
    EXPECT_EQ(names.back(), QStringLiteral("399"));
    // Caught up: a new overflow is reported again.
    for (int i = 0; i < 200; ++i)
        stream.push(pair(i));
    EXPECT_TRUE(std::holds_alternative<EventStreamStatus>(*stream.takeUpdate()));
}
