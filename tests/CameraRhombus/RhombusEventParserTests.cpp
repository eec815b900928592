#include "CameraRhombus/RhombusEventParser.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

const QString kMotionHuman = QStringLiteral("v1:7adbae75fec5fa20c5f5477231aaa17c57548b0ddb0ede1bfe3ce1473459b205");
const QString kConnectionStatus = QStringLiteral("v1:3d1705df6094aa1d390b4289c5d91c1cf4958243e97fd5f35e921899d3b217b2");
const QString kHealthDown = QStringLiteral("v1:5e963c116f7f943ff98e36cfbbc075dbb96a219483d321b6f627ca92c99af092");
// "v1", "rhombus", "conn-1", "dev-1"
const QString kSourceOfDev1 = QStringLiteral("v1:cad3209be56541f5218fc35b22073937a07854aafb416616e8e8bb7a4e21f520");

const QUuid kCameraA = QUuid::fromString(u"0a000000-0000-4000-8000-000000000001");
const QUuid kCameraB = QUuid::fromString(u"0b000000-0000-4000-8000-000000000002");

EventValue json(const char* text)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text));
    const auto value = EventValue::fromJson(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()));
    return *value;
}

std::vector<EventValue> list(const char* text)
{
    const EventValue value = json(text);
    return std::vector<EventValue>(value.array()->begin(), value.array()->end());
}

std::vector<CameraEvent> events(const std::vector<EventStreamUpdate>& updates)
{
    std::vector<CameraEvent> out;
    for (const auto& update : updates)
        if (const auto* event = std::get_if<CameraEvent>(&update))
            out.push_back(*event);
    return out;
}

nimbra::Date at(double secondsSince1970)
{
    return nimbra::Date::fromSecondsSince1970(secondsSince1970);
}

RhombusEventParser parser()
{
    return RhombusEventParser(QStringLiteral("conn-1"), {{kCameraB, QStringLiteral("dev-1")}, {kCameraA, QStringLiteral("dev-1")},
                                                        {kCameraA, QStringLiteral("dev-1")}});
}

} // namespace

TEST(RhombusEventParser, SpeaksTheTriggerAndFieldVocabulary)
{
    const auto alert = json(R"({"policyAlertTriggers":[" motion_human\t","MOTION_HUMAN",4,"","face"]})");
    EXPECT_EQ(RhombusEventParser::normalizedTriggers(*alert.object()), (QStringList{u"MOTION_HUMAN"_qs, u"FACE"_qs}));
    EXPECT_TRUE(RhombusEventParser::normalizedTriggers(*json(R"({"policyAlertTriggers":"MOTION"})").object()).isEmpty());
    // A line break is not trimmed away.
    EXPECT_EQ(RhombusEventParser::normalizedTriggers(*json(R"({"policyAlertTriggers":["face\n"]})").object()),
              QStringList{u"FACE\n"_qs});

    const std::pair<QString, QString> titles[] = {
        {u"MOTION_HUMAN"_qs, u"Person detected"_qs}, {u"motion_human"_qs, u"Motion human"_qs},
        {u"VISUAL_TAMPER"_qs, u"Tamper"_qs},         {u"DOWN"_qs, u"Offline"_qs},
        {u""_qs, u""_qs},                            {u"___"_qs, u"___"_qs},
        {u"_ZONE__42_ENTRY"_qs, u"Zone 42 entry"_qs},
    };
    for (const auto& [code, title] : titles)
        EXPECT_EQ(RhombusEventParser::title(code), title) << code.toStdString();

    EXPECT_EQ(RhombusEventParser::objectClasses({u"MOTION_HUMAN"_qs, u"HUMAN_EXIT"_qs, u"LICENSEPLATE_ALERT"_qs, u"MOTION"_qs}),
              (QStringList{u"person"_qs, u"licensePlate"_qs}));
    EXPECT_TRUE(RhombusEventParser::wantsDetails({u"FACE_ALERT"_qs}));
    EXPECT_TRUE(RhombusEventParser::wantsDetails({u"CAR_EXIT"_qs}));
    EXPECT_TRUE(RhombusEventParser::wantsDetails({u"MOTION_CAR"_qs}));
    EXPECT_FALSE(RhombusEventParser::wantsDetails({u"MOTION_HUMAN"_qs, u"INACTIVITY_CAR"_qs}));
    EXPECT_FALSE(RhombusEventParser::wantsDetails({}));

    const std::pair<QString, QString> fields[] = {
        {u"connectionStatus"_qs, u"connection"_qs}, {u"lanAddresses"_qs, u"LAN address"_qs},
        {u"name"_qs, u"name"_qs},                   {u"hardwareVariationId"_qs, u"hardware variation id"_qs},
        {u"ipAddress"_qs, u"ip address"_qs},        {u"lens2Mode"_qs, u"lens2 mode"_qs},
        {u"h264Profile"_qs, u"h264 profile"_qs},    {u"abcDEF"_qs, u"abc def"_qs},
        {u"AB2c"_qs, u"ab2c"_qs},                   {u""_qs, u""_qs},
    };
    for (const auto& [member, title] : fields)
        EXPECT_EQ(RhombusEventParser::fieldTitle(member), title) << member.toStdString();

    const auto detail = json(R"({"seekPoints":[{"lp":"ABC123","fn":"Ann"},{"lp":"ABC123"},5],
        "recognizedEventVehicles":[{"licensePlate":"ABC123","name":"Van"},{"licensePlate":"","plate":"IGNORED"}],
        "unrecognizedEventVehicles":[{"plate":"XYZ9"}],
        "recognizedEventFaces":[{"faceName":"Bo"},{"name":"Ann"}]})");
    const auto extracted = RhombusEventParser::detailFields(detail);
    EXPECT_EQ(extracted.at(u"plate"_qs), json(R"({"text":"ABC123","all":["ABC123","XYZ9"]})"));
    EXPECT_EQ(extracted.at(u"faces"_qs), json(R"(["Ann","Bo"])"));
    EXPECT_EQ(extracted.at(u"vehicles"_qs), json(R"(["Van"])"));
    EXPECT_EQ(extracted.at(u"details"_qs), detail);
    EXPECT_EQ(RhombusEventParser::detailFields(json(R"({"other":1})")).size(), 1u);
    EXPECT_TRUE(RhombusEventParser::detailFields(json("[1]")).empty());
    EXPECT_TRUE(RhombusEventParser::detailFields(std::nullopt).empty());

    EXPECT_EQ(RhombusEventParser::fieldTypes(json(R"({"a":1,"b":{"c":"x"}})"), u"event.payload"_qs),
              (std::map<QString, QString>{{u"event.payload.a"_qs, u"number"_qs}, {u"event.payload.b.c"_qs, u"string"_qs}}));
    EXPECT_TRUE(RhombusEventParser::fieldTypes(json("{}"), u"event.payload"_qs).empty());
    EXPECT_TRUE(RhombusEventParser::fieldTypes(json(R"({"a":{"b":{"c":{"d":{"e":{"f":1}}}}}})"), u"event.payload"_qs).empty());
}

// An alert followed from its start to its end: open, the same again, a longer duration, finalized.
TEST(RhombusEventParser, FollowsAnAlertFromStartToEnd)
{
    auto p = parser();
    EXPECT_EQ(p.deviceUUIDs(), QStringList{u"dev-1"_qs});
    EXPECT_EQ(p.bindings().at(u"dev-1"_qs), (std::vector<QUuid>{kCameraA, kCameraB}));
    const nimbra::Date since = at(1'700'000'000);
    const nimbra::Date received = at(1'700'000'010);
    const char* open = R"([{"uuid":"al-1","deviceUuid":"dev-1","timestampMs":1700000005000,
        "policyAlertTriggers":["MOTION_HUMAN"],"textDescription":"Person at gate","locationUuid":"loc-1"}])";

    const auto started = p.alertUpdates(list(open), received, since);
    ASSERT_EQ(started.size(), 4u);
    const auto& descriptor = std::get<EventStreamDescriptorUpdate>(started[0]);
    EXPECT_EQ(descriptor.cameraID, kCameraA);
    EXPECT_EQ(descriptor.descriptor.id, kMotionHuman);
    EXPECT_EQ(descriptor.descriptor.title, u"Person detected"_qs);
    EXPECT_EQ(descriptor.descriptor.isProperty, false);
    EXPECT_EQ(descriptor.descriptor.fieldTypes.at(u"event.payload.active"_qs), u"boolean"_qs);
    const auto first = events(started);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].cameraID, kCameraA);
    EXPECT_EQ(first[1].cameraID, kCameraB);
    EXPECT_NE(first[0].id, first[1].id);
    EXPECT_EQ(first[0].phase, CameraEventPhase::started);
    EXPECT_EQ(first[0].typeID, kMotionHuman);
    EXPECT_EQ(first[0].sourceID, kSourceOfDev1);
    EXPECT_EQ(first[0].occurrenceID, u"al-1"_qs);
    EXPECT_EQ(first[0].occurredAt, at(1'700'000'005));
    EXPECT_EQ(first[0].operation, u"poll"_qs);
    EXPECT_FALSE(first[0].isReplay);
    EXPECT_TRUE(first[0].routingValid);
    EXPECT_EQ(first[0].payload.value(u"active"_qs), EventValue(true));
    EXPECT_EQ(first[0].payload.value(u"summary"_qs), EventValue(u"Person at gate"_qs));
    EXPECT_EQ(first[0].payload.value(u"classes"_qs), json(R"(["person"])"));
    EXPECT_EQ(first[0].source, json(R"({"device":"dev-1","location":"loc-1","policy":null})"));
    EXPECT_EQ(first[0].native, list(open)[0]);
    EXPECT_EQ(p.earliestOpenAlertDate(), at(1'700'000'005));

    EXPECT_TRUE(p.alertUpdates(list(open), received, since).empty()) << "unchanged";

    const char* longer = R"([{"uuid":"al-1","deviceUuid":"dev-1","timestampMs":1700000005000,"durationSec":12,
        "policyAlertTriggers":["MOTION_HUMAN"]}])";
    const auto updated = events(p.alertUpdates(list(longer), received, since));
    ASSERT_EQ(updated.size(), 2u);
    EXPECT_EQ(updated[0].phase, CameraEventPhase::updated);
    EXPECT_FALSE(updated[0].payload.value(u"active"_qs).has_value());
    EXPECT_EQ(updated[0].payload.value(u"durationSeconds"_qs), EventValue(12));

    const char* finalized = R"([{"uuid":"al-1","deviceUuid":"dev-1","timestampMs":1700000005000,"durationSec":30,
        "finalized":true,"policyAlertTriggers":["MOTION_HUMAN"]}])";
    const auto ended = events(p.alertUpdates(list(finalized), received, since));
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[0].phase, CameraEventPhase::ended);
    EXPECT_EQ(ended[0].occurredAt, at(1'700'000'035));
    EXPECT_EQ(ended[0].payload.value(u"active"_qs), EventValue(false));
    EXPECT_FALSE(p.earliestOpenAlertDate().has_value());
    EXPECT_TRUE(p.alertUpdates(list(finalized), received, since).empty()) << "a finished alert stays silent";
}

TEST(RhombusEventParser, AdmitsOrdersAndRemembersAlerts)
{
    auto p = parser();
    const nimbra::Date received = at(1'700'000'100);
    {
        SCOPED_TRACE("three triggers on two cameras");
        const auto updates = p.alertUpdates(list(R"([{"uuid":"al-3","deviceUuid":"dev-1","timestampMs":1.7e12,"finalized":true,
            "policyAlertTriggers":["MOTION_HUMAN","FACE","MOTION_CAR"]}])"), received, at(0));
        ASSERT_EQ(updates.size(), 12u);
        for (const auto& event : events(updates)) {
            EXPECT_EQ(event.occurrenceID, u"al-3"_qs);
            EXPECT_EQ(event.phase, CameraEventPhase::occurred);
            EXPECT_EQ(eventTimestampText(*event.occurredAt), u"2023-11-14T22:13:20Z"_qs);
            EXPECT_FALSE(event.payload.value(u"active"_qs).has_value());
        }
    }
    {
        SCOPED_TRACE("ordered by time, stable, replays marked");
        const auto updates = events(p.alertUpdates(list(R"([
            {"uuid":"t300","deviceUuid":"dev-1","timestampMs":300000,"policyAlertTriggers":["MOTION"]},
            {"uuid":"t100","deviceUuid":"dev-1","timestampMs":100000,"policyAlertTriggers":["MOTION"]},
            {"uuid":"t200a","deviceUuid":"dev-1","timestampMs":200000,"policyAlertTriggers":["MOTION"]},
            {"uuid":"t200b","deviceUuid":"dev-1","timestampMs":200000,"policyAlertTriggers":["MOTION"]},
            {"uuid":"late","deviceUuid":"dev-1","policyAlertTriggers":["MOTION"]}])"), received, at(250)));
        std::vector<QString> order;
        for (const auto& event : updates)
            if (event.cameraID == kCameraA)
                order.push_back(*event.occurrenceID + (event.isReplay ? u"*"_qs : u""_qs));
        EXPECT_EQ(order, (std::vector<QString>{u"late"_qs, u"t100*"_qs, u"t200a*"_qs, u"t200b*"_qs, u"t300"_qs}));
        EXPECT_EQ(p.alerts().at(u"late"_qs).startedAt, received);
        EXPECT_FALSE(updates[0].occurredAt.has_value());
    }
    {
        SCOPED_TRACE("records that cannot be used leave nothing behind");
        const auto updates = p.alertUpdates(list(R"([{"uuid":"","deviceUuid":"dev-1","policyAlertTriggers":["MOTION"]},
            {"uuid":7,"deviceUuid":"dev-1","policyAlertTriggers":["MOTION"]},
            {"uuid":"x1","deviceUuid":"dev-9","policyAlertTriggers":["MOTION"]},
            {"uuid":"x2","policyAlertTriggers":["MOTION"]},
            {"uuid":"x3","deviceUuid":"dev-1","policyAlertTriggers":[]}, 12, {}])"), received, at(0));
        EXPECT_TRUE(updates.empty());
        EXPECT_FALSE(p.alerts().contains(u"x1"_qs));
    }
    {
        SCOPED_TRACE("alert 2049 pushes out the first one admitted");
        RhombusEventParser capped(u"conn-1"_qs, {{kCameraA, u"dev-1"_qs}});
        const auto alert = [](int index) {
            return json(QStringLiteral(R"({"uuid":"a%1","deviceUuid":"dev-1","timestampMs":%1,"policyAlertTriggers":["MOTION"]})")
                            .arg(index).toUtf8().constData());
        };
        std::vector<EventValue> many;
        for (int index = 1; index <= 2049; ++index)
            many.push_back(alert(index));
        EXPECT_EQ(capped.alertUpdates(many, received, at(0)).size(), 2049u * 2);
        EXPECT_EQ(capped.alerts().size(), 2048u);
        EXPECT_FALSE(capped.alerts().contains(u"a1"_qs));
        EXPECT_EQ(events(capped.alertUpdates({alert(1)}, received, at(0))).at(0).phase, CameraEventPhase::started);
        EXPECT_FALSE(capped.alerts().contains(u"a2"_qs));
    }
    {
        SCOPED_TRACE("advertised types");
        EXPECT_TRUE(p.advertisedUpdates(u"dev-9"_qs, {u"MOTION"_qs}).empty());
        const auto advertised = p.advertisedUpdates(u"dev-1"_qs, {u"MOTION_HUMAN"_qs, u"FACE"_qs});
        ASSERT_EQ(advertised.size(), 4u);
        const auto& first = std::get<EventStreamDescriptorUpdate>(advertised[0]).descriptor;
        EXPECT_EQ(first.id, kMotionHuman);
        EXPECT_TRUE(first.isAdvertised);
        EXPECT_EQ(first.fieldTypes, RhombusEventParser::alertFieldTypes());
        EXPECT_EQ(std::get<EventStreamDescriptorUpdate>(advertised[1]).cameraID, kCameraB);
    }
}

TEST(RhombusEventParser, ReportsCameraStateChangesAndHealth)
{
    auto p = parser();
    const nimbra::Date received = at(1'700'000'000);
    const auto baseline = p.deviceUpdates(list(R"([{"uuid":"dev-1","connectionStatus":"GREEN","name":"Gate","hwVariation":"A"},
        {"uuid":"dev-9","name":"Unbound"}])"), received);
    const auto first = events(baseline);
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0].typeID, kConnectionStatus);
    EXPECT_EQ(first[0].typeName, u"Camera connection"_qs);
    EXPECT_EQ(first[0].phase, CameraEventPhase::initialized);
    EXPECT_EQ(first[0].operation, u"baseline"_qs);
    EXPECT_EQ(first[0].propertyID, u"connectionStatus"_qs);
    EXPECT_EQ(first[0].payload.value(u"connected"_qs), EventValue(true));
    EXPECT_EQ(first[0].payload.value(u"state"_qs), EventValue(u"GREEN"_qs));
    EXPECT_EQ(first[1].propertyID, u"connectionStatus"_qs);
    EXPECT_EQ(first[2].propertyID, u"name"_qs);
    EXPECT_EQ(first[0].source, json(R"({"device":"dev-1"})"));

    EXPECT_TRUE(p.deviceUpdates(list(R"([{"uuid":"dev-1","connectionStatus":"GREEN","name":"Gate","hwVariation":"A"}])"), received).empty());
    EXPECT_TRUE(p.deviceUpdates(list(R"([{"uuid":"dev-1","connectionStatus":"GREEN","name":"Gate","hwVariation":"B"}])"), received).empty());
    const auto changed = events(p.deviceUpdates(
        list(R"([{"uuid":"dev-1","connectionStatus":"red","name":"Gate","hwVariation":"B","firmwareVersion":"2.1"}])"), received));
    ASSERT_EQ(changed.size(), 4u);
    EXPECT_EQ(changed[0].phase, CameraEventPhase::updated);
    EXPECT_EQ(changed[0].operation, u"poll"_qs);
    EXPECT_EQ(changed[0].payload.value(u"previousValue"_qs), EventValue(u"GREEN"_qs));
    EXPECT_EQ(changed[0].payload.value(u"connected"_qs), EventValue(false));
    EXPECT_EQ(changed[0].payload.value(u"device.hwVariation"_qs), EventValue(u"B"_qs));
    EXPECT_EQ(changed[2].propertyID, u"firmwareVersion"_qs);
    EXPECT_FALSE(changed[2].payload.value(u"previousValue"_qs).has_value());

    p.resetAfterGap();
    EXPECT_EQ(events(p.deviceUpdates(list(R"([{"uuid":"dev-1","name":"Gate"}])"), received)).at(0).operation, u"baseline"_qs);

    // Health: K1 and K2, then K2 and K3, then nothing.
    const auto health = [&](const char* alerts) { return events(p.healthUpdates(list(alerts), received)); };
    const auto opened = health(R"([{"uuid":"K1","deviceUuid":"dev-1","symptom":"DOWN","timestamp":1.7e9},
        {"uuid":"K2","deviceUuid":"dev-1","symptom":"SLOW_INTERNET","timestamp":1.7e12},
        {"uuid":"K9","deviceUuid":"dev-9","symptom":"DOWN"}])");
    ASSERT_EQ(opened.size(), 4u);
    EXPECT_EQ(opened[0].occurrenceID, u"K1"_qs);
    EXPECT_EQ(opened[0].typeID, kHealthDown);
    EXPECT_EQ(opened[0].typeName, u"Camera health: Offline"_qs);
    EXPECT_EQ(opened[0].propertyID, u"DOWN"_qs);
    EXPECT_EQ(opened[0].phase, CameraEventPhase::started);
    EXPECT_EQ(eventTimestampText(*opened[0].occurredAt), u"2023-11-14T22:13:20Z"_qs);
    EXPECT_EQ(eventTimestampText(*opened[2].occurredAt), u"2023-11-14T22:13:20Z"_qs);
    const auto moved = health(R"([{"uuid":"K2","deviceUuid":"dev-1","symptom":"SLOW_INTERNET"},
        {"deviceUuid":"dev-1","timestamp":1e11}])");
    ASSERT_EQ(moved.size(), 4u);
    EXPECT_EQ(moved[0].occurrenceID, u"dev-1:"_qs);
    EXPECT_EQ(moved[0].propertyID, u"UNKNOWN"_qs);
    EXPECT_EQ(moved[0].occurredAt, at(1e11));
    EXPECT_EQ(moved[2].occurrenceID, u"K1"_qs);
    EXPECT_EQ(moved[2].phase, CameraEventPhase::ended);
    EXPECT_FALSE(moved[2].occurredAt.has_value());
    EXPECT_EQ(moved[2].payload.value(u"active"_qs), EventValue(false));
    const auto cleared = health("[]");
    ASSERT_EQ(cleared.size(), 4u);
    EXPECT_EQ(cleared[0].occurrenceID, u"K2"_qs);
    EXPECT_EQ(cleared[2].occurrenceID, u"dev-1:"_qs);

    // Unbinding a device drops its baseline, not its alerts.
    ASSERT_FALSE(p.alertUpdates(list(R"([{"uuid":"al-1","deviceUuid":"dev-1","policyAlertTriggers":["MOTION"]}])"), received, at(0)).empty());
    p.setBindings({{kCameraA, u"dev-2"_qs}});
    p.setBindings({{kCameraA, u"dev-1"_qs}});
    EXPECT_EQ(events(p.deviceUpdates(list(R"([{"uuid":"dev-1","name":"Gate"}])"), received)).at(0).operation, u"baseline"_qs);
    EXPECT_TRUE(p.alerts().contains(u"al-1"_qs));
}
