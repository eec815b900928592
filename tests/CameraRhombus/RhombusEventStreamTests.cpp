#include "CameraRhombus/RhombusEventStream.h"

#include "Support/FakeServiceServer.h"
#include "Support/LogCapture.h"
#include "Models/EventIdentity.h"

#include <QCoro/QCoroTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace std::chrono_literals;
using orlentis::test::CapturedRequest;
using orlentis::test::FakeAnswer;
using orlentis::test::FakeServiceServer;
using orlentis::test::TestCertificate;

namespace {

QUuid camera(int index)
{
    return QUuid::fromString(QStringLiteral("0000000%1-0000-4000-8000-000000000000").arg(index));
}

// A scripted Rhombus organization: every path answers from a handler the test sets, and every
// request is kept.
struct Fixture {
    QTemporaryDir folder;
    std::optional<TestCertificate> certificate = TestCertificate::make(folder.path());
    FakeServiceServer server{certificate->serverConfiguration};
    std::map<QByteArray, std::function<FakeAnswer(const QJsonObject&)>> routes;
    nimbra::Date clock = nimbra::Date::fromSecondsSince1970(1'700'000'000);
    std::vector<std::chrono::milliseconds> sleeps;
    std::shared_ptr<RhombusClient> client;

    Fixture()
    {
        server.setHandler([this](const CapturedRequest& request) {
            const QByteArray path = request.target.mid(4); // below "/api"
            if (const auto route = routes.find(path); route != routes.end())
                return route->second(QJsonDocument::fromJson(request.body).object());
            return FakeAnswer::json(200, "{}");
        });
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates({certificate->certificate});
        QUrl base = server.baseURL();
        base.setPath(u"/api"_qs);
        client = std::make_shared<RhombusClient>(
            RhombusOrganizationRecord::make(QUuid::createUuid(), u"Acme"_qs, u"key-1"_qs, RhombusRegion::unitedStates,
                                            std::nullopt, {}, {}),
            RhombusClient::Options{.apiBaseURL = base, .sslConfiguration = tls, .now = {}, .transport = {}});
    }

    std::unique_ptr<RhombusEventStream> stream(std::vector<RhombusEventParser::Binding> bindings,
                                               std::chrono::milliseconds stateInterval = 60s)
    {
        RhombusEventStream::Options options;
        options.now = [this] { return clock; };
        // Each turn advances the test's clock by the interval; real waiting stays short.
        options.sleep = [this](std::chrono::milliseconds duration) -> QCoro::Task<void> {
            sleeps.push_back(duration);
            clock = clock.addingSeconds(std::chrono::duration<double>(duration).count());
            co_await QCoro::sleepFor(5ms);
        };
        return std::make_unique<RhombusEventStream>(client, u"org-1"_qs, std::move(bindings), 5s, stateInterval, options);
    }

    std::vector<QJsonObject> bodies(const QByteArray& path) const
    {
        std::vector<QJsonObject> out;
        for (const auto& request : server.requests())
            if (request.target == "/api" + path)
                out.push_back(QJsonDocument::fromJson(request.body).object());
        return out;
    }
};

QCoro::Task<> collect(RhombusEventStream* stream, std::function<bool(const std::vector<EventStreamUpdate>&)> enough,
                      std::vector<EventStreamUpdate>* out)
{
    while (auto update = co_await stream->nextUpdate()) {
        out->push_back(*update);
        if (enough && enough(*out))
            co_return;
    }
}

// Reads updates until `enough` holds or the stream ends; a guard stops a stream that would not.
std::vector<EventStreamUpdate> read(RhombusEventStream& stream, std::function<bool(const std::vector<EventStreamUpdate>&)> enough = {})
{
    std::vector<EventStreamUpdate> out;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] { stream.stop(); });
    guard.start(30s);
    QCoro::waitFor(collect(&stream, std::move(enough), &out));
    EXPECT_TRUE(guard.isActive()) << "the guard stopped the stream";
    return out;
}

std::vector<CameraEvent> eventsIn(const std::vector<EventStreamUpdate>& updates)
{
    std::vector<CameraEvent> out;
    for (const auto& update : updates)
        if (const auto* event = std::get_if<CameraEvent>(&update))
            out.push_back(*event);
    return out;
}

std::vector<EventStreamStatus> statusesIn(const std::vector<EventStreamUpdate>& updates)
{
    std::vector<EventStreamStatus> out;
    for (const auto& update : updates)
        if (const auto* status = std::get_if<EventStreamStatus>(&update))
            out.push_back(*status);
    return out;
}

std::function<bool(const std::vector<EventStreamUpdate>&)> untilEvents(std::size_t count)
{
    return [count](const std::vector<EventStreamUpdate>& updates) { return eventsIn(updates).size() >= count; };
}

QByteArray alertsAnswer(const QJsonArray& alerts)
{
    return QJsonDocument(QJsonObject{{u"policyAlerts"_qs, alerts}}).toJson(QJsonDocument::Compact);
}

} // namespace

TEST(RhombusEventStream, AnOrganizationWithoutCamerasStopsAtOnce)
{
    Fixture f;
    ASSERT_TRUE(f.certificate.has_value());
    auto stream = f.stream({});
    stream->updates();
    const auto updates = read(*stream);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(std::get<EventStreamStatus>(updates[0]),
              (EventStreamStatus{EventStreamStatus::State::stopped, u"No cameras are assigned to this Rhombus organization."_qs, {}}));
    EXPECT_TRUE(f.server.requests().isEmpty());
    EXPECT_EQ(RhombusEventStream::intervalText(5s), u"5 seconds"_qs);
    EXPECT_EQ(RhombusEventStream::intervalText(90s), u"2 minutes"_qs);
    EXPECT_EQ(RhombusEventStream::intervalText(1s), u"1 seconds"_qs);
}

// One alert on a scripted timeline (open, the same, a longer duration, finalized) on a device
// bound to three cameras; its two triggers both want details.
TEST(RhombusEventStream, FollowsAnAlertAndFetchesItsDetailsOncePerPhase)
{
    Fixture f;
    ASSERT_TRUE(f.certificate.has_value());
    const double startMs = 1'700'000'001'000.0;
    int turn = 0;
    f.routes["/feature/getDeviceEventTypes"] = [](const QJsonObject&) {
        return FakeAnswer::json(200, R"({"eventTypes":["MOTION_CAR","LICENSEPLATE"]})");
    };
    f.routes["/event/getPolicyAlertsV2"] = [&](const QJsonObject&) {
        QJsonObject alert{{u"uuid"_qs, u"al-1"_qs}, {u"deviceUuid"_qs, u"dev-1"_qs}, {u"timestampMs"_qs, startMs},
                          {u"policyAlertTriggers"_qs, QJsonArray{u"MOTION_CAR"_qs, u"LICENSEPLATE"_qs}}};
        const int step = std::min(turn++, 3);
        if (step >= 2)
            alert[u"durationSec"_qs] = step == 2 ? 10 : 25;
        if (step == 3)
            alert[u"finalized"_qs] = true;
        return FakeAnswer::json(200, alertsAnswer({alert}));
    };
    f.routes["/event/getPolicyAlertDetails"] = [](const QJsonObject&) {
        return FakeAnswer::json(200, R"({"policyAlert":{"seekPoints":[{"lp":"ABC123"}]}})");
    };
    auto stream = f.stream({{camera(1), u"dev-1"_qs}, {camera(2), u"dev-1"_qs}, {camera(3), u"dev-1"_qs}});
    stream->updates();
    const auto updates = read(*stream, untilEvents(18));
    stream->stop();

    const auto statuses = statusesIn(updates);
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses[0].state, EventStreamStatus::State::connecting);
    EXPECT_EQ(statuses[0].message, u"Connecting to Rhombus."_qs);
    EXPECT_EQ(statuses[1].message, u"Receiving Rhombus alerts every 5 seconds."_qs);
    EXPECT_EQ(statuses[1].cameraIDs, (std::vector<QUuid>{camera(1), camera(2), camera(3)}));
    ASSERT_TRUE(std::holds_alternative<EventStreamDescriptorUpdate>(updates[1]));
    EXPECT_TRUE(std::get<EventStreamDescriptorUpdate>(updates[1]).descriptor.isAdvertised);

    const auto events = eventsIn(updates);
    ASSERT_EQ(events.size(), 18u);
    for (std::size_t index = 0; index < 6; ++index) {
        EXPECT_EQ(events[index].phase, CameraEventPhase::started);
        EXPECT_EQ(events[index].payload.value(u"plate.text"_qs), EventValue(u"ABC123"_qs));
    }
    EXPECT_EQ(events[0].typeID, EventIdentity::make({u"v1"_qs, u"rhombus"_qs, u"alert"_qs, u"MOTION_CAR"_qs}));
    EXPECT_EQ(events[3].typeID, EventIdentity::make({u"v1"_qs, u"rhombus"_qs, u"alert"_qs, u"LICENSEPLATE"_qs}));
    EXPECT_EQ(events[6].phase, CameraEventPhase::updated);
    EXPECT_EQ(events[11].phase, CameraEventPhase::updated);
    EXPECT_EQ(events[12].phase, CameraEventPhase::ended);
    EXPECT_EQ(events[12].occurredAt, nimbra::Date::fromSecondsSince1970(startMs / 1000 + 25));
    EXPECT_EQ(events[12].payload.value(u"plate.text"_qs), EventValue(u"ABC123"_qs));

    // One request while the alert was open and one when it ended, shared by all six events.
    const auto details = f.bodies("/event/getPolicyAlertDetails");
    ASSERT_EQ(details.size(), 2u);
    EXPECT_EQ(details[0][u"policyAlertUuid"_qs].toString(), u"al-1"_qs);
    const auto polls = f.bodies("/event/getPolicyAlertsV2");
    ASSERT_GE(polls.size(), 4u);
    EXPECT_EQ(polls[0][u"afterTimestampMs"_qs].toDouble(), 1'700'000'000'000.0 - 180'000);
    EXPECT_EQ(polls[0][u"maxResults"_qs].toInt(), 50);
    EXPECT_EQ(polls[0][u"deviceFilter"_qs].toArray(), QJsonArray{u"dev-1"_qs});
    // The alert started within the three-minute window, which therefore stays where it was.
    EXPECT_EQ(polls[1][u"afterTimestampMs"_qs].toDouble(), 1'700'000'000'000.0 - 180'000);
}

TEST(RhombusEventStream, APollEndedByARejectedKeyIsReportedByTheNextStream)
{
    Fixture f;
    ASSERT_TRUE(f.certificate.has_value());
    orlentis::test::LogCapture log(u"RhombusEvents"_qs);
    bool rejectDetails = true;
    f.routes["/event/getPolicyAlertsV2"] = [](const QJsonObject&) {
        return FakeAnswer::json(200, alertsAnswer({QJsonObject{{u"uuid"_qs, u"al-9"_qs}, {u"deviceUuid"_qs, u"dev-1"_qs},
                                                               {u"timestampMs"_qs, 1'700'000'000'000.0},
                                                               {u"policyAlertTriggers"_qs, QJsonArray{u"FACE"_qs}}}}));
    };
    f.routes["/event/getPolicyAlertDetails"] = [&](const QJsonObject&) {
        return rejectDetails ? FakeAnswer::json(401, "{}") : FakeAnswer::json(200, R"({"policyAlert":{}})");
    };
    auto stream = f.stream({{camera(1), u"dev-1"_qs}});
    stream->updates();
    const auto first = read(*stream);
    EXPECT_TRUE(eventsIn(first).empty());
    ASSERT_FALSE(statusesIn(first).empty());
    EXPECT_EQ(statusesIn(first).back().state, EventStreamStatus::State::failed);
    EXPECT_EQ(statusesIn(first).back().message,
              u"Authentication failed: Rhombus rejected the API key. Check the key and its permissions in the Rhombus Console."_qs);
    EXPECT_EQ(log.containing(u"Rhombus event monitoring stopped organization=org-1: "_qs).size(), 1);
    EXPECT_FALSE(stream->isStreaming());

    rejectDetails = false;
    ASSERT_TRUE(f.client->retryAuthentication().has_value());
    stream->updates();
    const auto second = read(*stream, untilEvents(1));
    stream->stop();
    const auto events = eventsIn(second);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].occurrenceID, u"al-9"_qs);
    EXPECT_EQ(events[0].phase, CameraEventPhase::started);
}

TEST(RhombusEventStream, PagesThroughABusyWindow)
{
    Fixture f;
    ASSERT_TRUE(f.certificate.has_value());
    // 120 alerts, answered newest first, 50 per page, continuing after the last one sent.
    QJsonArray all;
    for (int index = 0; index < 120; ++index)
        all.append(QJsonObject{{u"uuid"_qs, QStringLiteral("al-%1").arg(index, 3, 10, QLatin1Char('0'))},
                               {u"deviceUuid"_qs, u"dev-1"_qs}, {u"timestampMs"_qs, 1'699'999'990'000.0 - index * 10},
                               {u"finalized"_qs, true}, {u"policyAlertTriggers"_qs, QJsonArray{u"MOTION"_qs}}});
    f.routes["/event/getPolicyAlertsV2"] = [&](const QJsonObject& body) {
        qsizetype from = 0;
        if (body.contains(u"lastUuid"_qs)) {
            while (from < all.size() && all[from].toObject()[u"uuid"_qs] != body[u"lastUuid"_qs])
                ++from;
            ++from;
        }
        QJsonArray page;
        for (qsizetype index = from; index < all.size() && page.size() < body[u"maxResults"_qs].toInt(); ++index)
            page.append(all[index]);
        return FakeAnswer::json(200, alertsAnswer(page));
    };
    auto stream = f.stream({{camera(1), u"dev-1"_qs}});
    stream->updates();
    const auto updates = read(*stream, untilEvents(120));
    stream->stop();
    std::set<QString> seen;
    for (const auto& event : eventsIn(updates))
        seen.insert(*event.occurrenceID);
    EXPECT_EQ(seen.size(), 120u);
    const auto polls = f.bodies("/event/getPolicyAlertsV2");
    ASSERT_GE(polls.size(), 3u);
    EXPECT_FALSE(polls[0].contains(u"lastUuid"_qs));
    EXPECT_EQ(polls[1][u"lastUuid"_qs].toString(), u"al-049"_qs);
    EXPECT_EQ(polls[1][u"lastTimestampMs"_qs].toDouble(), 1'699'999'990'000.0 - 490);
    EXPECT_EQ(polls[2][u"lastUuid"_qs].toString(), u"al-099"_qs);
}

TEST(RhombusEventStream, APageIsReadOnlyUpToThePageSizeItAskedFor)
{
    Fixture f;
    ASSERT_TRUE(f.certificate.has_value());
    // A service that ignores maxResults and answers 2,000 alerts to every page.
    QJsonArray all;
    for (int index = 0; index < 2000; ++index)
        all.append(QJsonObject{{u"uuid"_qs, QStringLiteral("al-%1").arg(index, 4, 10, QLatin1Char('0'))},
                               {u"deviceUuid"_qs, u"dev-1"_qs}, {u"timestampMs"_qs, 1'699'999'990'000.0 - index},
                               {u"finalized"_qs, true}, {u"policyAlertTriggers"_qs, QJsonArray{u"MOTION"_qs}}});
    const QByteArray answer = alertsAnswer(all);
    f.routes["/event/getPolicyAlertsV2"] = [&](const QJsonObject&) { return FakeAnswer::json(200, answer); };
    auto stream = f.stream({{camera(1), u"dev-1"_qs}});
    stream->updates();
    const auto updates = read(*stream, untilEvents(50));
    stream->stop();
    std::set<QString> seen;
    for (const auto& event : eventsIn(updates))
        seen.insert(*event.occurrenceID);
    EXPECT_EQ(seen.size(), 50u);
    const auto polls = f.bodies("/event/getPolicyAlertsV2");
    ASSERT_GE(polls.size(), 2u);
    // The next page continues after the 50th alert, the last one read.
    EXPECT_EQ(polls[1][u"lastUuid"_qs].toString(), u"al-0049"_qs);
}

// Fifty alerts whose details all fail alike write one warning, not fifty.
TEST(RhombusEventStream, AlertDetailsFailingAlikeAreLoggedOnceAnInterval)
{
    Fixture f;
    ASSERT_TRUE(f.certificate.has_value());
    f.routes["/feature/getDeviceEventTypes"] = [](const QJsonObject&) {
        return FakeAnswer::json(200, R"({"eventTypes":["MOTION_CAR"]})");
    };
    QJsonArray all;
    for (int index = 0; index < 50; ++index)
        all.append(QJsonObject{{u"uuid"_qs, QStringLiteral("al-%1").arg(index, 2, 10, QLatin1Char('0'))},
                               {u"deviceUuid"_qs, u"dev-1"_qs}, {u"timestampMs"_qs, 1'700'000'001'000.0 + index},
                               {u"policyAlertTriggers"_qs, QJsonArray{u"MOTION_CAR"_qs}}});
    const QByteArray answer = alertsAnswer(all);
    bool answered = false;
    f.routes["/event/getPolicyAlertsV2"] = [&](const QJsonObject&) {
        return FakeAnswer::json(200, std::exchange(answered, true) ? alertsAnswer({}) : answer);
    };
    f.routes["/event/getPolicyAlertDetails"] = [](const QJsonObject&) { return FakeAnswer::json(500, "{}"); };
    test::LogCapture log;
    auto stream = f.stream({{camera(1), u"dev-1"_qs}});
    stream->updates();
    read(*stream, untilEvents(50));
    stream->stop();
    EXPECT_GE(f.bodies("/event/getPolicyAlertDetails").size(), 50u);
    EXPECT_EQ(log.containing(QStringLiteral("Rhombus alert details unavailable")).size(), 1);
}

TEST(RhombusEventStream, BacksOffUntilAnAlertPollSucceeds)
{
    Fixture f;
    ASSERT_TRUE(f.certificate.has_value());
    orlentis::test::LogCapture log(u"RhombusEvents"_qs);
    int alertPolls = 0;
    // Types are forbidden to this key (a 403 of an optional call), alerts fail three times.
    f.routes["/feature/getDeviceEventTypes"] = [](const QJsonObject&) { return FakeAnswer::json(403, "{}"); };
    f.routes["/event/getPolicyAlertsV2"] = [&](const QJsonObject&) {
        return ++alertPolls <= 3 ? FakeAnswer::json(500, "{}") : FakeAnswer::json(200, "{}");
    };
    auto stream = f.stream({{camera(1), u"dev-1"_qs}});
    stream->updates();
    const auto updates = read(*stream, [](const std::vector<EventStreamUpdate>& soFar) {
        int connected = 0;
        for (const auto& status : statusesIn(soFar))
            connected += status.state == EventStreamStatus::State::connected ? 1 : 0;
        return connected >= 4;
    });
    stream->stop();
    std::vector<QString> gaps;
    for (const auto& status : statusesIn(updates))
        if (status.state == EventStreamStatus::State::gap)
            gaps.push_back(status.message);
    ASSERT_EQ(gaps.size(), 3u);
    EXPECT_TRUE(gaps[0].startsWith(u"Rhombus could not be asked for alerts. Retrying in 2 seconds. "_qs));
    EXPECT_TRUE(gaps[1].startsWith(u"Rhombus could not be asked for alerts. Retrying in 4 seconds. "_qs));
    EXPECT_TRUE(gaps[2].startsWith(u"Rhombus could not be asked for alerts. Retrying in 8 seconds. "_qs));
    EXPECT_EQ(log.containing(u" attempt=3: "_qs).size(), 1);
    EXPECT_FALSE(f.client->hasAuthenticationFailure());
    EXPECT_FALSE(log.containing(u"Rhombus event types unavailable device=dev-1: "_qs).isEmpty());
    for (const auto& status : statusesIn(updates))
        EXPECT_NE(status.state, EventStreamStatus::State::failed);
}

TEST(RhombusEventStream, TellsAStalledReaderOnceAboutWhatItLost)
{
    Fixture f;
    ASSERT_TRUE(f.certificate.has_value());
    QJsonArray codes;
    for (int index = 0; index < 300; ++index)
        codes.append(QStringLiteral("CODE_%1").arg(index));
    f.routes["/feature/getDeviceEventTypes"] = [&](const QJsonObject&) {
        return FakeAnswer::json(200, QJsonDocument(QJsonObject{{u"eventTypes"_qs, codes}}).toJson(QJsonDocument::Compact));
    };
    auto stream = f.stream({{camera(1), u"dev-1"_qs}});
    stream->updates();
    // Nobody reads until the first alert request: by then 300 descriptors and two statuses came.
    for (int wait = 0; wait < 600 && f.bodies("/event/getPolicyAlertsV2").empty(); ++wait)
        QCoro::waitFor(QCoro::sleepFor(10ms));
    stream->stop();
    std::vector<EventStreamUpdate> updates;
    while (auto update = stream->takeUpdate())
        updates.push_back(*update);
    const auto statuses = statusesIn(updates);
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses[0], (EventStreamStatus{EventStreamStatus::State::gap,
                                              u"The Rhombus event buffer filled. Some updates were dropped."_qs, {camera(1)}}));
    int gaps = 0;
    for (const auto& status : statuses)
        gaps += status.state == EventStreamStatus::State::gap ? 1 : 0;
    EXPECT_EQ(gaps, 1);
    EXPECT_EQ(updates.size(), 1u + 256u);
}
