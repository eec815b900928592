#include "Models/CameraEvent.h"
#include "Models/EventStreamStatus.h"
#include "Models/EventTypeDescriptor.h"
#include "Models/LearnedCameraEventType.h"
#include "TestJson.h"

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

CameraEvent sampleEvent()
{
    CameraEvent event;
    event.id = QUuid::fromString(QStringLiteral("6f1c2d3e-4a5b-4c6d-8e7f-9a0b1c2d3e4f"));
    event.cameraID = QUuid::fromString(QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-8e9f0a1b2c3d"));
    event.connectionID = QStringLiteral("onvif:cam");
    event.typeID = QStringLiteral("tns1:VideoSource/MotionAlarm");
    event.typeName = QStringLiteral("Motion Alarm");
    event.sourceID = QStringLiteral("Source=VideoSource_1");
    event.phase = CameraEventPhase::started;
    event.receivedAt = nimbra::Date::fromSecondsSince1970(1714566896.75);
    event.source = EventValue::Object{{QStringLiteral("Source"), QStringLiteral("VideoSource_1")}};
    event.payload = EventValue::Object{{QStringLiteral("State"), true}};
    event.rawPayload = QStringLiteral("<tt:Message/>");
    event.routingValid = true;
    return event;
}

} // namespace

TEST(CameraEvent, RoundTripsThroughJson)
{
    CameraEvent event = sampleEvent();
    auto json = event.toJson();
    ASSERT_TRUE(json);
    EXPECT_FALSE(json->contains(QStringLiteral("operation")));
    EXPECT_EQ(json->value(QStringLiteral("keys")), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(CameraEvent::fromJson(*json), event);

    event.operation = QStringLiteral("Changed");
    event.propertyID = QStringLiteral("p");
    event.occurrenceID = QStringLiteral("o");
    event.occurredAt = nimbra::Date::fromSecondsSince1970(1714566890.5);
    EXPECT_EQ(CameraEvent::fromJson(*event.toJson()), event);
}

TEST(CameraEvent, RefusesIncompleteOrMistypedJson)
{
    const QJsonObject good = *sampleEvent().toJson();
    const struct {
        const char* key;
        QJsonValue value; // undefined removes the key
    } cases[] = {
        {"routingValid", QJsonValue(QJsonValue::Undefined)}, {"payload", QJsonValue(QJsonValue::Undefined)},
        {"phase", QStringLiteral("Started")},                {"phase", QStringLiteral("begun")},
        {"provider", QStringLiteral("ONVIF")},               {"cameraID", QStringLiteral("not-a-uuid")},
        {"isReplay", QStringLiteral("false")},
    };
    for (const auto& c : cases) {
        QJsonObject json = good;
        if (c.value.isUndefined())
            json.remove(QString::fromLatin1(c.key));
        else
            json.insert(QString::fromLatin1(c.key), c.value);
        EXPECT_FALSE(CameraEvent::fromJson(json).has_value()) << c.key;
    }
    QJsonObject noOperation = good;
    noOperation.insert(QStringLiteral("operation"), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(CameraEvent::fromJson(noOperation)->operation, std::nullopt);
}

TEST(CameraEvent, BuildsTheContextDocument)
{
    QJsonObject json = *sampleEvent().toJson();
    json.insert(QStringLiteral("cameraID"), QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-8e9f0a1b2c3d"));
    const CameraEvent event = *CameraEvent::fromJson(json);
    const EventValue context = event.context(QStringLiteral("Front Door"));

    EXPECT_EQ(context.object()->size(), 3u);
    EXPECT_EQ(context.value(QStringLiteral("schemaVersion")), EventValue(1.0));
    EXPECT_EQ(context.value(QStringLiteral("camera.id")), EventValue("0A1B2C3D-4E5F-4A6B-8C7D-8E9F0A1B2C3D"));
    EXPECT_EQ(context.value(QStringLiteral("camera.name")), EventValue("Front Door"));
    const EventValue eventPart = context["event"].value_or(EventValue());
    ASSERT_NE(eventPart.object(), nullptr);
    EXPECT_EQ(eventPart.object()->size(), 14u);
    EXPECT_EQ(context.value(QStringLiteral("event.type")), EventValue("tns1:VideoSource/MotionAlarm"));
    EXPECT_EQ(context.value(QStringLiteral("event.phase")), EventValue("started"));
    EXPECT_EQ(context.value(QStringLiteral("event.payload.State")), EventValue(true));
    EXPECT_TRUE(context.value(QStringLiteral("event.occurredAt"))->isNull());
    EXPECT_TRUE(context.value(QStringLiteral("event.operation"))->isNull());
    EXPECT_EQ(context.value(QStringLiteral("event.receivedAt")), EventValue("2024-05-01T12:34:56Z"));
    EXPECT_FALSE(context.value(QStringLiteral("event.sourceID")));
    EXPECT_FALSE(context.value(QStringLiteral("event.routingValid")));
}

TEST(CameraEvent, PhasesAndStatesReadOnlyTheirRawValues)
{
    QStringList phases;
    for (const CameraEventPhase phase : kAllCameraEventPhases)
        phases.append(rawValue(phase));
    EXPECT_EQ(phases, (QStringList{"initialized", "started", "updated", "ended", "occurred", "deleted"}));
    EXPECT_EQ(cameraEventProviderFromRawValue(u"uniFiProtect"), CameraEventProvider::uniFiProtect);
    EXPECT_FALSE(cameraEventProviderFromRawValue(u"Rhombus"));
    EXPECT_EQ(eventStreamStateFromRawValue(u"gap"), EventStreamStatus::State::gap);
    EXPECT_FALSE(eventStreamStateFromRawValue(u"Gap"));
}

TEST(EventTypeDescriptor, KeepsAbsentIsPropertyAbsent)
{
    const auto descriptor = test::decoded<EventTypeDescriptor>(
        R"({"id":"t","provider":"onvif","title":"T","fieldTypes":{"State":"xs:boolean"},"isProperty":null,"isAdvertised":true})");
    EXPECT_EQ(descriptor.isProperty, std::nullopt);
    EXPECT_EQ(descriptor.fieldTypes.at(QStringLiteral("State")), QStringLiteral("xs:boolean"));
    EXPECT_FALSE(descriptor.toJson().contains(QStringLiteral("isProperty")));
    EXPECT_EQ(EventTypeDescriptor::fromJson(descriptor.toJson()), descriptor);
    EXPECT_FALSE(test::decodes<EventTypeDescriptor>(R"({"id":"t","provider":"onvif","title":"T","isAdvertised":true})"));
    EXPECT_FALSE(test::decodes<EventTypeDescriptor>(
        R"({"id":"t","provider":"onvif","title":"T","fieldTypes":{"a":1},"isAdvertised":true})"));
}

TEST(LearnedCameraEventType, IdentityAndSamples)
{
    LearnedCameraEventType learned;
    learned.cameraID = sampleEvent().cameraID;
    learned.descriptor.id = QStringLiteral("tns1:a/b:c");
    learned.samples = {sampleEvent()};
    learned.count = 3;
    learned.createdAt = nimbra::Date::fromSecondsSinceReferenceDate(1.5);
    learned.updatedAt = nimbra::Date::fromSecondsSinceReferenceDate(2.5);
    EXPECT_EQ(learned.id(), QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-8E9F0A1B2C3D:tns1:a/b:c"));

    QJsonObject json = *learned.toJson();
    EXPECT_EQ(LearnedCameraEventType::fromJson(json), learned);
    QJsonArray samples = json.value(QStringLiteral("samples")).toArray();
    QJsonObject broken = samples.at(0).toObject();
    broken.remove(QStringLiteral("typeID"));
    samples.append(broken);
    json.insert(QStringLiteral("samples"), samples);
    EXPECT_FALSE(LearnedCameraEventType::fromJson(json).has_value());
}
