#include "CameraONVIF/OnvifClient.h"
#include "CameraONVIF/OnvifEventStream.h"
#include "CameraONVIF/OnvifNamespace.h"

#include "Support/FakeOnvifDevice.h"

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

const QUuid kCameraA = QUuid::fromString(QStringLiteral("{0000000A-0000-0000-0000-000000000000}"));
const QUuid kCameraB = QUuid::fromString(QStringLiteral("{0000000B-0000-0000-0000-000000000000}"));
const QString kGetEventProperties =
    QStringLiteral("http://www.onvif.org/ver10/events/wsdl/EventPortType/GetEventPropertiesRequest");

std::shared_ptr<OnvifClient> clientFor(const QUrl& url)
{
    OnvifClient::Options options;
    options.certificatePins = std::make_shared<OnvifCertificatePins>(nullptr);
    return std::make_shared<OnvifClient>(url, QStringLiteral("admin"), QStringLiteral("secret"), std::move(options));
}

std::vector<OnvifEventCameraBinding> twoCameras()
{
    return {{kCameraA, QStringLiteral("profile_1"), false}, {kCameraB, QStringLiteral("profile_2"), false}};
}

OnvifEventTransport::Result<OnvifEventResponse> request(OnvifClient& client, const QUrl& to)
{
    return QCoro::waitFor(client.eventRequest(to, kGetEventProperties, QStringLiteral("<tev:GetEventProperties/>"), {}, 10));
}

std::optional<OnvifEventError> eventError(const OnvifEventTransport::Result<OnvifEventResponse>& result)
{
    if (result || !result.error().eventError())
        return std::nullopt;
    return *result.error().eventError();
}

} // namespace

TEST(OnvifEventStreamTests, RecordedMotionStartsAndEndsOnTheRoutedCameraAndStopUnsubscribes)
{
    test::FakeOnvifDevice device;
    ASSERT_TRUE(device.isReady());
    auto client = clientFor(device.url());
    OnvifEventStream stream(client, QStringLiteral("conn-1"), twoCameras(), {});
    stream.updates();
    stream.updates(); // one run, one subscription

    std::vector<EventStreamStatus::State> states;
    std::vector<CameraEvent> events;
    int descriptors = 0;
    ASSERT_TRUE(test::waitUntil([&] {
        while (auto update = stream.takeUpdate()) {
            if (const auto* status = std::get_if<EventStreamStatus>(&*update))
                states.push_back(status->state);
            else if (const auto* event = std::get_if<CameraEvent>(&*update))
                events.push_back(*event);
            else
                ++descriptors;
        }
        return events.size() >= 2;
    }, 20000));
    using State = EventStreamStatus::State;
    EXPECT_EQ(states, (std::vector<State>{State::connecting, State::connected}));
    EXPECT_EQ(descriptors, 4 * 2 + 2); // the advertised types for both cameras, then one per event
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].phase, CameraEventPhase::started);
    EXPECT_EQ(events[1].phase, CameraEventPhase::ended);
    for (const CameraEvent& event : events) {
        EXPECT_EQ(event.cameraID, kCameraA);
        EXPECT_TRUE(event.routingValid);
        EXPECT_EQ(event.typeName, QStringLiteral("RuleEngine/CellMotionDetector/Motion"));
        EXPECT_EQ(event.connectionID, QStringLiteral("conn-1"));
        EXPECT_TRUE(event.occurredAt);
        EXPECT_EQ(event.propertyID, events[0].propertyID);
    }
    EXPECT_EQ(events[0].payload, EventValue(EventValue::Object{{QStringLiteral("active"), EventValue(true)}}));
    EXPECT_EQ(events[1].payload, EventValue(EventValue::Object{{QStringLiteral("active"), EventValue(false)}}));
    EXPECT_EQ(device.count(QStringLiteral("CreatePullPointSubscription")), 1);
    // The recorded subscription lasts 5 s, so it is renewed before the pulls.
    EXPECT_GE(device.count(QStringLiteral("Renew")), 1);

    QCoro::waitFor(stream.stop());
    std::vector<State> last;
    while (auto update = stream.takeUpdate()) {
        if (const auto* status = std::get_if<EventStreamStatus>(&*update))
            last.push_back(status->state);
    }
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back(), State::stopped);
    EXPECT_EQ(std::count(last.begin(), last.end(), State::gap), 0);
    EXPECT_FALSE(QCoro::waitFor(stream.nextUpdate()));
    EXPECT_EQ(device.count(QStringLiteral("Unsubscribe")), 1);
    const QStringList refs = device.referenceParameters();
    ASSERT_FALSE(refs.isEmpty());
    const QJsonArray sent = QJsonDocument::fromJson(refs.last().toUtf8()).array();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0][QStringLiteral("ref")].toString(), QStringLiteral("true"));
    EXPECT_EQ(sent[0][QStringLiteral("tag")].toString(), QStringLiteral("{urn:fake:pull}SubscriptionId"));
    EXPECT_EQ(sent[0][QStringLiteral("text")].toString(), QStringLiteral("sub&1 <a>"));

    // A new stream is a new generation with a new subscription.
    const QUuid first = stream.generation();
    stream.updates();
    EXPECT_NE(stream.generation(), first);
    ASSERT_TRUE(test::waitUntil([&] { return device.count(QStringLiteral("CreatePullPointSubscription")) == 2; }, 20000));
    QCoro::waitFor(stream.stop());
}

// A stream destroyed while its stop waits for the device's answer to Unsubscribe ends that request,
// and the client it was given goes with it: none of its tasks keeps the client's network objects
// for an event loop that, at quit, never runs again.
TEST(OnvifEventStreamTests, AStreamDestroyedDuringItsUnsubscribeTakesItsClientAlong)
{
    test::FakeOnvifDevice device({QStringLiteral("--hang"), QStringLiteral("Unsubscribe")});
    ASSERT_TRUE(device.isReady());
    auto client = clientFor(device.url());
    const std::weak_ptr<OnvifClient> held = client;
    auto stream = std::make_unique<OnvifEventStream>(std::move(client), QStringLiteral("c"), twoCameras(),
                                                     OnvifEventStream::Options{});
    stream->updates();
    bool connected = false;
    ASSERT_TRUE(test::waitUntil([&] {
        while (auto update = stream->takeUpdate()) {
            const auto* status = std::get_if<EventStreamStatus>(&*update);
            connected = connected || (status && status->state == EventStreamStatus::State::connected);
        }
        return connected;
    }, 20000));
    stream->stop();
    ASSERT_TRUE(test::waitUntil([&] { return device.count(QStringLiteral("Unsubscribe")) == 1; }, 20000));
    stream.reset();
    EXPECT_TRUE(held.expired()) << "the client outlives its stream";
}

TEST(OnvifEventStreamTests, AlwaysFaultingPullsBackOffToThirtySeconds)
{
    test::FakeOnvifDevice device({QStringLiteral("--events"), QStringLiteral("pull-fault")});
    ASSERT_TRUE(device.isReady());
    std::vector<std::chrono::milliseconds> waits;
    OnvifEventStream::Options options;
    options.sleep = [&](std::chrono::milliseconds duration) -> QCoro::Task<void> {
        waits.push_back(duration);
        co_return;
    };
    OnvifEventStream stream(clientFor(device.url()), QStringLiteral("c"), twoCameras(), options);
    stream.updates();
    ASSERT_TRUE(test::waitUntil([&] { return waits.size() >= 7; }, 30000));
    QCoro::waitFor(stream.stop());
    using namespace std::chrono_literals;
    EXPECT_EQ(std::vector(waits.begin(), waits.begin() + 7),
              (std::vector<std::chrono::milliseconds>{1s, 2s, 4s, 8s, 16s, 30s, 30s}));
    // Every attempt verified the device again, and each subscription was ended before the wait.
    EXPECT_GE(device.count(QStringLiteral("GetSystemDateAndTime")), 7);
    EXPECT_EQ(device.count(QStringLiteral("Unsubscribe")), device.count(QStringLiteral("CreatePullPointSubscription")));

    int interruptions = 0;
    while (auto update = stream.takeUpdate()) {
        if (const auto* status = std::get_if<EventStreamStatus>(&*update);
            status && status->message.startsWith(QStringLiteral("The ONVIF event connection was interrupted.")))
            ++interruptions;
    }
    EXPECT_GE(interruptions, 7);
}

TEST(OnvifEventStreamTests, EventRequestsEnforceSizeEncodingAndDestinationRules)
{
    test::FakeOnvifDevice device({QStringLiteral("--https")});
    ASSERT_TRUE(device.isReady());
    auto plain = clientFor(device.url());
    ASSERT_TRUE(QCoro::waitFor(plain->eventService()));

    EXPECT_TRUE(request(*plain, device.url(QStringLiteral("/size/1048576/onvif/event_service"))));
    EXPECT_EQ(eventError(request(*plain, device.url(QStringLiteral("/size/1048577/onvif/event_service")))),
              OnvifEventError::oversizedResponse);
    EXPECT_EQ(eventError(request(*plain, device.url(QStringLiteral("/utf16doctype/onvif/event_service")))),
              OnvifEventError::invalidXML);
    EXPECT_EQ(eventError(request(*plain, device.url(QStringLiteral("/utf7doctype/onvif/event_service")))),
              OnvifEventError::invalidXML);

    const auto fault500 = request(*plain, device.url(QStringLiteral("/fault500/onvif/event_service")));
    ASSERT_FALSE(fault500);
    ASSERT_TRUE(fault500.error().clientError());
    EXPECT_EQ(fault500.error().clientError()->statusCode(), 500);
    const auto fault200 = request(*plain, device.url(QStringLiteral("/fault200/onvif/event_service")));
    ASSERT_FALSE(fault200);
    EXPECT_EQ(fault200.error().clientError()->statusCode(), 200);
    EXPECT_EQ(fault200.error().clientError()->message(), QStringLiteral("The camera rejected the ONVIF event request."));

    // Another host is moved onto the configured one (the fake listens on 127.0.0.1 only).
    QUrl foreign = device.url(QStringLiteral("/onvif/event_service"));
    foreign.setHost(QStringLiteral("127.0.0.2"));
    device.clearCalls();
    EXPECT_TRUE(request(*plain, foreign));
    EXPECT_EQ(device.count(QStringLiteral("GetEventProperties")), 1);

    QUrl withUser = device.url(QStringLiteral("/onvif/event_service"));
    withUser.setUserName(QStringLiteral("admin"));
    EXPECT_EQ(eventError(request(*plain, withUser)), OnvifEventError::invalidSubscription);

    // An https device never sends its events over plain http; an http device may use https.
    auto secure = clientFor(device.url(QStringLiteral("/onvif/device_service"), true));
    device.clearCalls();
    EXPECT_EQ(eventError(request(*secure, device.url(QStringLiteral("/onvif/event_service")))),
              OnvifEventError::invalidSubscription);
    EXPECT_TRUE(device.calls().isEmpty());
    EXPECT_TRUE(request(*plain, device.url(QStringLiteral("/onvif/event_service"), true)));
}

TEST(OnvifEventStreamTests, ADeviceWithoutAnEventServiceIsUnsupported)
{
    test::FakeOnvifDevice device({QStringLiteral("--events"), QStringLiteral("no-events")});
    ASSERT_TRUE(device.isReady());
    auto client = clientFor(device.url());
    const auto service = QCoro::waitFor(client->eventService());
    ASSERT_FALSE(service);
    ASSERT_TRUE(service.error().eventError());
    EXPECT_EQ(*service.error().eventError(), OnvifEventError::unsupported);
}

TEST(OnvifEventStreamTests, StopEndsAClockCheckTheDeviceNeverAnswers)
{
    struct Case {
        const char* hung;
    };
    const Case cases[] = {{"GetCapabilities"}, {"GetSystemDateAndTime"}};
    for (const Case& c : cases) {
        test::FakeOnvifDevice device({QStringLiteral("--hang"), QString::fromLatin1(c.hung)});
        ASSERT_TRUE(device.isReady());
        auto client = clientFor(device.url());
        OnvifEventStream stream(client, QStringLiteral("c"), twoCameras(), {});
        stream.updates();
        QElapsedTimer sent;
        sent.start();
        while (device.count(QString::fromLatin1(c.hung)) == 0 && sent.elapsed() < 20'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_EQ(device.count(QString::fromLatin1(c.hung)), 1) << c.hung;
        // Without the cancel the stop would wait for the request's 60 s idle timeout.
        QElapsedTimer stopping;
        stopping.start();
        QCoro::waitFor(stream.stop());
        EXPECT_LT(stopping.elapsed(), 5'000) << c.hung;
        // The check was given up with the stream: it sends nothing more.
        const qsizetype calls = device.calls().size();
        QElapsedTimer after;
        after.start();
        while (after.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(device.calls().size(), calls) << c.hung;
    }
}
