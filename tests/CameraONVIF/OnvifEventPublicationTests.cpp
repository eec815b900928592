#include "CameraONVIF/OnvifEventStream.h"
#include "CameraONVIF/OnvifEventXMLReader.h"

#include <QCoro/QCoroTask>

#include <coroutine>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

// A device connection that never answers until its requests are cancelled: the stream stays in
// its first attempt, so publication can be driven by hand.
class SilentTransport final : public OnvifEventTransport {
public:
    struct Gate {
        SilentTransport& transport;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { transport.m_waiting.push_back(handle); }
        void await_resume() const noexcept {}
    };

    QCoro::Task<Result<OnvifEventServiceInfo>> eventService() override
    {
        co_await Gate{*this};
        co_return std::unexpected(OnvifEventFailure(OrlentisError::failed(QStringLiteral("cancelled"))));
    }
    QCoro::Task<Result<OnvifEventResponse>> eventRequest(QUrl, QString, QString, std::vector<OnvifEventNode>, double) override
    {
        co_return std::unexpected(OnvifEventFailure(OrlentisError::failed(QStringLiteral("unused"))));
    }
    void resetVerification() override {}
    void cancelEventRequests() override
    {
        auto waiting = std::move(m_waiting);
        m_waiting.clear();
        for (auto handle : waiting)
            handle.resume();
    }

private:
    std::vector<std::coroutine_handle<>> m_waiting;
};

const QUuid kA = QUuid::fromString(QStringLiteral("{0000000A-0000-0000-0000-000000000000}"));
const QUuid kB = QUuid::fromString(QStringLiteral("{0000000B-0000-0000-0000-000000000000}"));

OnvifEventNotification motion(const char* videoSource, const char* operation, const char* state)
{
    QByteArray message = "<wsnt:NotificationMessage xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\" "
                         "xmlns:tt=\"http://www.onvif.org/ver10/schema\" xmlns:tns1=\"http://www.onvif.org/ver10/topics\">"
                         "<wsnt:Topic>tns1:VideoSource/MotionAlarm</wsnt:Topic><wsnt:Message><tt:Message";
    if (operation)
        message += QByteArray(" PropertyOperation=\"") + operation + "\"";
    message += "><tt:Source><tt:SimpleItem Name=\"Source\" Value=\"x\"/>";
    if (videoSource)
        message += QByteArray("<tt:SimpleItem Name=\"VideoSourceToken\" Value=\"") + videoSource + "\"/>";
    message += "</tt:Source><tt:Data>";
    if (state)
        message += QByteArray("<tt:SimpleItem Name=\"State\" Value=\"") + state + "\"/>";
    message += "</tt:Data></tt:Message></wsnt:Message></wsnt:NotificationMessage>";
    return *OnvifEventNotification::make(*OnvifEventXMLReader::parse(message));
}

struct Fixture {
    std::shared_ptr<SilentTransport> transport = std::make_shared<SilentTransport>();
    OnvifEventStream stream{transport, QStringLiteral("c1"), {{kA, QStringLiteral("P1"), false}, {kB, std::nullopt, false}}, {}};
    QList<OnvifProfile> profiles;

    Fixture()
    {
        OnvifProfile p0, p1;
        p0.token = QStringLiteral("P0");
        p0.videoSourceToken = QStringLiteral("VS0");
        p1.token = QStringLiteral("P1");
        p1.videoSourceToken = QStringLiteral("VS1");
        profiles = {p0, p1};
        stream.updates();
        while (stream.takeUpdate()) {
        }
    }
    ~Fixture() { QCoro::waitFor(stream.stop()); }

    std::vector<CameraEvent> publish(const OnvifEventNotification& notification)
    {
        stream.publish(notification, profiles);
        std::vector<CameraEvent> events;
        while (auto update = stream.takeUpdate()) {
            if (auto* event = std::get_if<CameraEvent>(&*update))
                events.push_back(*event);
            else if (auto* descriptor = std::get_if<EventStreamDescriptorUpdate>(&*update))
                lastDescriptor = descriptor->descriptor;
        }
        return events;
    }
    std::optional<EventTypeDescriptor> lastDescriptor;
};

} // namespace

TEST(OnvifEventPublicationTests, PropertyOperationsBecomePhasesPerCamera)
{
    Fixture f;
    using P = CameraEventPhase;
    const struct {
        const char* operation;
        const char* state;
        P phase;
    } steps[] = {
        {"Initialized", "true", P::initialized}, {"Changed", "true", P::updated}, {"Changed", "false", P::ended},
        {"Changed", "true", P::started},         {"Changed", nullptr, P::updated}, {"Deleted", "true", P::deleted},
        {"Changed", "true", P::started},         {"changed", "false", P::occurred}, {nullptr, "true", P::occurred},
        {"Changed", "true", P::updated},
    };
    for (const auto& step : steps) {
        const auto events = f.publish(motion("VS1", step.operation, step.state));
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].phase, step.phase) << (step.operation ? step.operation : "none") << " " << (step.state ? step.state : "none");
        EXPECT_EQ(events[0].cameraID, kA);
        EXPECT_TRUE(events[0].routingValid);
    }
    // The unadvertised type is described by its topic.
    ASSERT_TRUE(f.lastDescriptor);
    EXPECT_EQ(f.lastDescriptor->title, QStringLiteral("VideoSource/MotionAlarm"));
    EXPECT_FALSE(f.lastDescriptor->isAdvertised);
}

TEST(OnvifEventPublicationTests, UnroutableNotificationsReachEveryCameraMarkedInvalid)
{
    Fixture f;
    for (const char* source : {"VS9", static_cast<const char*>(nullptr)}) {
        const auto events = f.publish(motion(source, "Changed", "true"));
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].cameraID, kA);
        EXPECT_EQ(events[1].cameraID, kB);
        EXPECT_FALSE(events[0].routingValid);
        EXPECT_NE(events[0].propertyID, events[1].propertyID); // states never shared between cameras
    }
    const auto onB = f.publish(motion("VS0", "Changed", "true"));
    ASSERT_EQ(onB.size(), 1u);
    EXPECT_EQ(onB[0].cameraID, kB);
    EXPECT_EQ(onB[0].native[QStringLiteral("topicPath")]->array()->size(), 2u);
}

TEST(OnvifEventPublicationTests, AFullBufferDropsTheOldestUpdatesAndSaysSo)
{
    Fixture f;
    for (int i = 0; i < 200; ++i)
        f.stream.publish(motion("VS1", "Changed", i % 2 ? "false" : "true"), f.profiles);
    std::vector<EventStreamUpdate> buffered;
    while (auto update = f.stream.takeUpdate())
        buffered.push_back(std::move(*update));
    // The newest updates are kept, behind one gap status for the whole overflow.
    ASSERT_EQ(qsizetype(buffered.size()), OnvifEventStream::kBufferCapacity + 1);
    const auto* first = std::get_if<EventStreamStatus>(&buffered.front());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->state, EventStreamStatus::State::gap);
    EXPECT_EQ(first->message, QStringLiteral("The ONVIF event queue was full. Some updates were dropped."));
    EXPECT_EQ(first->cameraIDs, (std::vector<QUuid>{kA, kB}));
    const auto* last = std::get_if<CameraEvent>(&buffered.back());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->phase, CameraEventPhase::ended);
    const auto gaps = std::count_if(buffered.begin(), buffered.end(), [](const EventStreamUpdate& update) {
        return std::holds_alternative<EventStreamStatus>(update);
    });
    EXPECT_EQ(gaps, 1);
}
