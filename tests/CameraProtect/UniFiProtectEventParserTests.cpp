#include "CameraProtect/UniFiProtectEventParser.h"
#include "Models/EventIdentity.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace orlentis;
using Feed = UniFiProtectEventParser::Feed;

namespace {

const QUuid kCameraA(QStringLiteral("{11111111-1111-4111-8111-111111111111}"));
const QUuid kCameraB(QStringLiteral("{22222222-2222-4222-8222-222222222222}"));
const QString kConnection = QStringLiteral("6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B");
const nimbra::Date kNow = nimbra::Date::fromSecondsSince1970(1'700'000'100);

UniFiProtectEventParser makeParser()
{
    return UniFiProtectEventParser(kConnection, {{QStringLiteral("cam1"), {kCameraA, kCameraB}}});
}

std::vector<EventStreamUpdate> parsed(UniFiProtectEventParser& parser, const QByteArray& json, Feed feed = Feed::events)
{
    auto result = parser.parse(json, feed, kNow);
    EXPECT_TRUE(result.has_value()) << json.constData();
    return result.value_or(std::vector<EventStreamUpdate>{});
}

std::vector<CameraEvent> events(const std::vector<EventStreamUpdate>& updates)
{
    std::vector<CameraEvent> found;
    for (const auto& update : updates) {
        if (const auto* event = std::get_if<CameraEvent>(&update))
            found.push_back(*event);
    }
    return found;
}

} // namespace

TEST(UniFiProtectEventParser, OccurrenceStartsAndEndsWithItsStartCarriedAlong)
{
    auto parser = makeParser();
    const auto started = parsed(parser, R"({"type":"add","item":{"id":"e1","device":"cam1","type":"motion","start":1700000000000}})");
    ASSERT_EQ(started.size(), 4u);
    // Descriptor, then event, per bound camera record in binding order.
    const auto& descriptor = std::get<EventStreamDescriptorUpdate>(started[0]);
    EXPECT_EQ(descriptor.cameraID, kCameraA);
    EXPECT_EQ(descriptor.descriptor.title, QStringLiteral("Motion"));
    EXPECT_EQ(descriptor.descriptor.isProperty, std::optional(false));
    EXPECT_EQ(descriptor.descriptor.id, QStringLiteral("v1:a76fb8239f12b267cc3a8ec733c9fec978bcefdc368fa72a52c979687ae67a66"));
    EXPECT_EQ(descriptor.descriptor.fieldTypes.at(QStringLiteral("event.payload.active")), QStringLiteral("boolean"));
    const auto& event = std::get<CameraEvent>(started[1]);
    EXPECT_EQ(event.cameraID, kCameraA);
    EXPECT_EQ(std::get<CameraEvent>(started[3]).cameraID, kCameraB);
    EXPECT_EQ(event.phase, CameraEventPhase::started);
    EXPECT_EQ(event.typeID, descriptor.descriptor.id);
    EXPECT_EQ(event.occurrenceID, std::optional(QStringLiteral("e1")));
    EXPECT_EQ(event.occurredAt, std::optional(nimbra::Date::fromSecondsSince1970(1'700'000'000)));
    EXPECT_EQ(event.payload[QStringLiteral("active")], std::optional(EventValue(true)));
    EXPECT_EQ(event.connectionID, kConnection);
    EXPECT_EQ(event.sourceID, EventIdentity::make({"v1", "uniFiProtect", kConnection, "cam1"}));
    EXPECT_EQ(event.source, EventValue(EventValue::Object{{QStringLiteral("device"), EventValue("cam1")}}));
    EXPECT_EQ(event.operation, std::optional(QStringLiteral("add")));
    EXPECT_TRUE(event.routingValid);
    EXPECT_FALSE(event.isReplay);
    EXPECT_EQ(event.receivedAt, kNow);

    const auto ended = events(parsed(parser, R"({"type":"update","item":{"id":"e1","end":1700000005000}})"));
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[0].phase, CameraEventPhase::ended);
    EXPECT_EQ(ended[0].occurredAt, std::optional(nimbra::Date::fromSecondsSince1970(1'700'000'005)));
    EXPECT_EQ(ended[0].payload[QStringLiteral("active")], std::optional(EventValue(false)));
    EXPECT_EQ(ended[0].payload[QStringLiteral("start")], std::optional(EventValue(1700000000000.0)));
    EXPECT_EQ(ended[0].payload[QStringLiteral("device")], std::optional(EventValue("cam1")));
    EXPECT_NE(ended[0].id, ended[1].id);

    // The same change again, or a remove that adds nothing, says nothing.
    EXPECT_TRUE(parsed(parser, R"({"type":"update","item":{"id":"e1","end":1700000005000}})").empty());
    EXPECT_TRUE(parsed(parser, R"({"type":"remove","item":{"id":"e1"}})").empty());
}

TEST(UniFiProtectEventParser, PhaseOfANewOccurrence)
{
    struct Case {
        const char* json;
        CameraEventPhase phase;
        const char* title;
    };
    const Case cases[] = {
        {R"({"type":"add","item":{"id":"r","device":"cam1","type":"ring","start":1}})", CameraEventPhase::occurred, "Doorbell ring"},
        {R"({"type":"add","item":{"id":"r","device":"cam1","type":"ring","end":null}})", CameraEventPhase::started, "Doorbell ring"},
        {R"({"type":"update","item":{"id":"m","device":"cam1","type":"motion"}})", CameraEventPhase::updated, "Motion"},
        {R"({"type":"delete","item":{"id":"m","device":"cam1","type":"motion","end":5}})", CameraEventPhase::deleted, "Motion"},
        {R"({"type":"add","item":{"id":"z","device":"cam1","type":"smartDetectLine"}})", CameraEventPhase::started, "Smart line detection"},
        {R"({"type":"add","item":{"id":"z","device":"cam1","type":"fancyNew"}})", CameraEventPhase::occurred, "fancyNew"},
    };
    for (const Case& c : cases) {
        auto parser = makeParser();
        const auto updates = parsed(parser, c.json);
        ASSERT_EQ(updates.size(), 4u) << c.json;
        EXPECT_EQ(std::get<CameraEvent>(updates[1]).phase, c.phase) << c.json;
        EXPECT_EQ(std::get<CameraEvent>(updates[1]).typeName, QString::fromUtf8(c.title)) << c.json;
        const bool active = c.phase == CameraEventPhase::started;
        EXPECT_EQ(std::get<CameraEvent>(updates[1]).payload[QStringLiteral("active")].has_value(), active) << c.json;
    }
}

TEST(UniFiProtectEventParser, FollowUpOfAnOccurrenceNothingRemembersIsQuiet)
{
    auto parser = makeParser();
    // Begun before we connected, or a camera nobody monitors: no update and no failure.
    EXPECT_TRUE(parsed(parser, R"({"type":"update","item":{"id":"gone","end":1700000005000}})").empty());
    EXPECT_TRUE(parsed(parser, R"({"type":"remove","item":{"id":"gone"}})").empty());
    EXPECT_TRUE(parsed(parser, R"({"type":"add","item":{"id":"other","device":"cam9","type":"motion","start":1}})").empty());
    EXPECT_FALSE(parser.remembersOccurrence(QStringLiteral("other")));
    EXPECT_TRUE(parsed(parser, R"({"type":"update","item":{"id":"other","end":2}})").empty());
    EXPECT_EQ(parser.occurrenceCount(), 0);
}

TEST(UniFiProtectEventParser, RefusesBadEnvelopesAndConflictingOccurrences)
{
    UniFiProtectEventParser parser(kConnection, {{QStringLiteral("cam1"), {kCameraA}}, {QStringLiteral("cam2"), {kCameraB}}});
    parsed(parser, R"({"type":"add","item":{"id":"e1","device":"cam1","type":"motion","start":1}})");
    const char* refused[] = {
        R"([1,2])",
        R"({})",
        R"({"type":5,"item":{}})",
        R"({"type":"add"})",
        R"({"type":"add","item":[{"id":"e2"}]})",
        R"({"type":"add","item":{"id":""}})",
        R"({"type":"update","item":{"id":"e1","device":"cam2"}})",
        R"({"type":"update","item":{"id":"e1","type":"ring"}})",
        R"({"type":"update","item":{"id":"e1","device":null}})",
    };
    for (const char* json : refused) {
        const auto result = parser.parse(QByteArray(json), Feed::events, kNow);
        ASSERT_FALSE(result.has_value()) << json;
        EXPECT_EQ(result.error(), UniFiProtectEventParser::invalidEnvelopeText()) << json;
    }
    EXPECT_FALSE(parser.parse("{not json", Feed::events, kNow).has_value());
    // The conflicting messages left the occurrence as it was.
    const auto ended = events(parsed(parser, R"({"type":"update","item":{"id":"e1","end":2}})"));
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].payload[QStringLiteral("device")], std::optional(EventValue("cam1")));
}

TEST(UniFiProtectEventParser, MessageSizeLimitIsOneMebibyte)
{
    auto parser = makeParser();
    const QByteArray head = R"({"type":"add","item":{"id":"big","device":"cam1","type":"motion","pad":")";
    const QByteArray tail = R"("}})";
    QByteArray exact = head + QByteArray(UniFiProtectEventParser::kMaximumMessageBytes - head.size() - tail.size(), 'a') + tail;
    ASSERT_EQ(exact.size(), 1024 * 1024);
    EXPECT_EQ(parser.parse(exact, Feed::events, kNow).value_or(std::vector<EventStreamUpdate>{}).size(), 4u);
    exact.insert(head.size(), 'a');
    EXPECT_EQ(parser.parse(exact, Feed::events, kNow).error(), UniFiProtectEventParser::oversizedMessageText());
}

TEST(UniFiProtectEventParser, OldestOccurrenceIsEvictedBeyondTheLimit)
{
    auto parser = makeParser();
    for (int i = 0; i <= 1024; ++i) {
        const QByteArray json = QStringLiteral(R"({"type":"add","item":{"id":"e%1","device":"cam1","type":"ring"}})").arg(i).toUtf8();
        ASSERT_EQ(parsed(parser, json).size(), 4u);
    }
    EXPECT_EQ(parser.occurrenceCount(), 1024);
    EXPECT_FALSE(parser.remembersOccurrence(QStringLiteral("e0")));
    EXPECT_TRUE(parser.remembersOccurrence(QStringLiteral("e1")));
    EXPECT_TRUE(parsed(parser, R"({"type":"update","item":{"id":"e0","end":2}})").empty());
}

TEST(UniFiProtectEventParser, SmartDetectionCarriesClassesAndPlate)
{
    auto parser = makeParser();
    const auto found = events(parsed(
        parser, R"({"type":"add","item":{"id":"s","device":"cam1","type":"smartDetectZone","smartDetectTypes":["vehicle"],"licensePlate":"AB 123"}})"));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].typeName, QStringLiteral("Smart detection"));
    EXPECT_EQ(found[0].payload[QStringLiteral("classes")], std::optional(EventValue(EventValue::Array{EventValue("vehicle")})));
    EXPECT_EQ(found[0].payload.value(QStringLiteral("plate.text")), std::optional(EventValue("AB 123")));
    // The remembered occurrence keeps only what Protect sent: a follow-up reports no "classes"
    // unless Protect sends them again.
    const auto updated = events(parsed(parser, R"({"type":"update","item":{"id":"s","score":80}})"));
    ASSERT_EQ(updated.size(), 2u);
    EXPECT_EQ(updated[0].payload[QStringLiteral("score")], std::optional(EventValue(80)));
}

TEST(UniFiProtectEventParser, DeviceChangesReportOnlyChangedFieldsInOrder)
{
    auto parser = makeParser();
    const auto first = events(parsed(parser, R"({"type":"update","item":{"id":"cam1","state":"CONNECTED","name":"Porch"}})", Feed::devices));
    // Fields in sorted order, each to both records before the next field.
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0].propertyID, std::optional(QStringLiteral("name")));
    EXPECT_EQ(first[1].propertyID, std::optional(QStringLiteral("name")));
    EXPECT_EQ(first[2].propertyID, std::optional(QStringLiteral("state")));
    EXPECT_EQ(first[0].phase, CameraEventPhase::initialized);
    EXPECT_FALSE(first[0].payload[QStringLiteral("previousValue")].has_value());
    EXPECT_EQ(first[2].typeName, QStringLiteral("Camera state"));
    EXPECT_EQ(first[2].payload[QStringLiteral("state")], std::optional(EventValue("CONNECTED")));
    EXPECT_EQ(first[2].typeID, EventIdentity::make({"v1", "uniFiProtect", "device/camera", "state"}));

    const auto changed = events(parsed(parser, R"({"type":"update","item":{"id":"cam1","state":"DISCONNECTED","name":"Porch"}})", Feed::devices));
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0].phase, CameraEventPhase::updated);
    EXPECT_EQ(changed[0].payload[QStringLiteral("previousValue")], std::optional(EventValue("CONNECTED")));
    EXPECT_EQ(changed[0].payload.value(QStringLiteral("device.name")), std::optional(EventValue("Porch")));

    // Other devices, unbound cameras and ids of the wrong type give nothing.
    EXPECT_TRUE(parsed(parser, R"({"type":"update","item":{"id":"cam1","modelKey":"light","x":1}})", Feed::devices).empty());
    EXPECT_TRUE(parsed(parser, R"({"type":"update","item":{"id":"cam7","x":1}})", Feed::devices).empty());
    EXPECT_TRUE(parsed(parser, R"({"type":"update","item":{"id":5,"x":1}})", Feed::devices).empty());

    // A later item that is not an object refuses the message, but what came before it stays.
    const auto refused = parser.parse(R"({"type":"update","item":[{"id":"cam1","name":"Door"},7]})", Feed::devices, kNow);
    EXPECT_FALSE(refused.has_value());
    EXPECT_EQ(parser.deviceState().at(QStringLiteral("cam1")).at(QStringLiteral("name")), EventValue("Door"));

    const auto removed = events(parsed(parser, R"({"type":"remove","item":{"id":["cam1",3]}})", Feed::devices));
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0].phase, CameraEventPhase::deleted);
    EXPECT_EQ(removed[0].typeName, QStringLiteral("Camera presence"));
    EXPECT_EQ(removed[0].payload[QStringLiteral("value")], std::optional(EventValue(false)));
    EXPECT_EQ(removed[0].payload[QStringLiteral("previousValue")], std::optional(EventValue(true)));
    EXPECT_TRUE(parser.deviceState().empty());
}

TEST(UniFiProtectEventParser, OversizedDeviceItemReportsAtMostTheFieldCap)
{
    auto parser = makeParser();
    QByteArray item = R"({"id":"cam1")";
    for (int i = 0; i < 2000; ++i)
        item += QStringLiteral(R"(,"f%1":%2)").arg(i, 4, 10, QLatin1Char('0')).arg(i).toUtf8();
    item += '}';
    const QByteArray json = R"({"type":"update","item":)" + item + '}';
    const auto updates = parsed(parser, json, Feed::devices);
    EXPECT_EQ(updates.size(), size_t(UniFiProtectEventParser::kMaximumFieldsPerItem) * 2 * 2);
    EXPECT_EQ(parser.deviceState().at(QStringLiteral("cam1")).size(), size_t(UniFiProtectEventParser::kMaximumFieldsPerItem) + 1);
    // The budget is per message: an array of such items reports no more.
    const QByteArray many = R"({"type":"update","item":[)" + item + ',' + item + ',' + item + "]}";
    parser.resetAfterGap();
    EXPECT_EQ(parsed(parser, many, Feed::devices).size(), size_t(UniFiProtectEventParser::kMaximumFieldsPerItem) * 2 * 2);
}

TEST(UniFiProtectEventParser, SeedingReportsEveryFieldOfBoundCamerasAsInitialized)
{
    auto parser = makeParser();
    parsed(parser, R"({"type":"update","item":{"id":"cam1","name":"Porch"}})", Feed::devices);
    parser.resetAfterGap();
    const auto document = QJsonDocument::fromJson(
        R"([{"id":"cam1","name":"Porch","modelKey":"x","state":"CONNECTED"},{"id":"cam9","name":"Other"},{"name":"no id"},7])");
    std::vector<EventValue> list;
    for (const auto& value : document.array())
        list.push_back(*EventValue::fromJson(value));
    const auto seeded = events(parser.seedDevices(list, kNow));
    ASSERT_EQ(seeded.size(), 4u);
    for (const auto& event : seeded) {
        EXPECT_EQ(event.phase, CameraEventPhase::initialized);
        EXPECT_EQ(event.operation, std::optional(QStringLiteral("baseline")));
        EXPECT_TRUE(event.rawPayload.isEmpty());
        EXPECT_FALSE(event.payload[QStringLiteral("previousValue")].has_value());
        EXPECT_EQ(event.native, list[0]);
    }
    // Unbinding forgets the device; occurrences stay.
    parser.setCameraBindings({});
    EXPECT_TRUE(parser.deviceState().empty());
}

TEST(UniFiProtectEventParser, FieldTypesStopAtDepthAndKeyLimits)
{
    EventValue deep(EventValue::Object{{QStringLiteral("leaf"), EventValue(1)}});
    for (int i = 0; i < 8; ++i)
        deep = EventValue(EventValue::Object{{QStringLiteral("n"), deep}});
    const auto types = UniFiProtectEventParser::fieldTypes(deep, QStringLiteral("event.payload"), 0);
    EXPECT_TRUE(types.empty());
    const auto shallower = UniFiProtectEventParser::fieldTypes(*deep.value(QStringLiteral("n.n")), QStringLiteral("p"), 0);
    ASSERT_EQ(shallower.size(), 1u);
    EXPECT_EQ(shallower.begin()->first, QStringLiteral("p.n.n.n.n.n.n.leaf"));

    EventValue::Object wide;
    for (int i = 0; i < 200; ++i)
        wide[QStringLiteral("k%1").arg(i, 3, 10, QLatin1Char('0'))] = EventValue(QStringLiteral("v"));
    const auto wideTypes = UniFiProtectEventParser::fieldTypes(EventValue(wide), QStringLiteral("p"), 0);
    EXPECT_EQ(wideTypes.size(), 128u);
    EXPECT_TRUE(wideTypes.contains(QStringLiteral("p.k127")));
    EXPECT_FALSE(wideTypes.contains(QStringLiteral("p.k128")));
}
