#include "OrlentisAutomation/AutomationTexts.h"
#include "OrlentisAutomation/CameraEventsPresentation.h"

#include "CameraProtect/UniFiProtectEventParser.h"
#include "CameraRhombus/RhombusEventParser.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::automation;

namespace {

const QUuid kCamera = QUuid::fromString(u"11111111-1111-4111-8111-111111111111");
const QUuid kOther = QUuid::fromString(u"22222222-2222-4222-8222-222222222222");
const nimbra::Date kNow = nimbra::Date::fromSecondsSince1970(1'700'000'100);

// Events as the UniFi Protect reader makes them from one websocket message.
std::vector<CameraEvent> protectEvents(const QByteArray& message)
{
    UniFiProtectEventParser parser(QStringLiteral("conn"), {{QStringLiteral("cam1"), {kCamera}}});
    const auto updates = parser.parse(message, UniFiProtectEventParser::Feed::events, kNow);
    EXPECT_TRUE(updates.has_value()) << message.constData();
    std::vector<CameraEvent> found;
    for (const auto& update : updates.value_or(std::vector<EventStreamUpdate>{})) {
        if (const auto* event = std::get_if<CameraEvent>(&update))
            found.push_back(*event);
    }
    return found;
}

// Events as the Rhombus reader makes them from one polled alert.
std::vector<CameraEvent> rhombusEvents(const QByteArray& alert)
{
    RhombusEventParser parser(QStringLiteral("conn"), {{kCamera, QStringLiteral("dev-1")}});
    const auto value = EventValue::fromJson(QJsonDocument::fromJson(alert).object());
    std::vector<CameraEvent> found;
    for (const auto& update : parser.alertUpdates({*value}, kNow, kNow.addingSeconds(-60))) {
        if (const auto* event = std::get_if<CameraEvent>(&update))
            found.push_back(*event);
    }
    return found;
}

LearnedCameraEventType learned(const QString& id, const QString& title, std::int64_t count, QUuid camera = kCamera)
{
    LearnedCameraEventType type;
    type.cameraID = camera;
    type.descriptor.id = id;
    type.descriptor.title = title;
    type.count = count;
    return type;
}

LearnedCameraEventType learned(const CameraEvent& event, std::int64_t count)
{
    LearnedCameraEventType type = learned(event.typeID, event.typeName, count, event.cameraID);
    type.samples = {event};
    type.lastSeen = event.receivedAt;
    return type;
}

QStringList names(const QList<LearnedCameraEventType>& types)
{
    QStringList found;
    for (const auto& type : types)
        found.append(type.descriptor.id);
    return found;
}

} // namespace

TEST(CameraEventsPresentation, TypesSortByDisplayNameAndFilterWithoutMovingTheChips)
{
    const auto smart = protectEvents(
        R"({"type":"add","item":{"id":"s","device":"cam1","type":"smartDetectZone","smartDetectTypes":["vehicle"]}})");
    const auto person = rhombusEvents(
        R"({"uuid":"al-1","deviceUuid":"dev-1","timestampMs":1700000005000,"policyAlertTriggers":["MOTION_HUMAN"]})");
    ASSERT_FALSE(smart.empty());
    ASSERT_FALSE(person.empty());
    const QList<LearnedCameraEventType> catalog{
        learned(QStringLiteral("zone10"), QStringLiteral("Zone 10"), 3),
        learned(smart.front(), 2),
        learned(QStringLiteral("zone2"), QStringLiteral("Zone 2"), 0),
        learned(QStringLiteral("other-camera"), QStringLiteral("Zone 1"), 9, kOther),
        learned(person.front(), 1),
        learned(QStringLiteral("zone2-again"), QStringLiteral("Zone 2"), 4),
    };
    const auto types = cameraEventTypes(catalog, kCamera);
    // Digits compare by value; equal names keep catalog order; other cameras stay out.
    EXPECT_EQ(names(types), (QStringList{person.front().typeID, smart.front().typeID, u"zone2"_qs, u"zone2-again"_qs,
                                         u"zone10"_qs}));

    const struct {
        bool showAll;
        QString search;
        QStringList shown;
    } cases[] = {
        {false, QString(), {person.front().typeID, smart.front().typeID, u"zone2-again"_qs, u"zone10"_qs}},
        {true, QString(), names(types)},
        {true, QStringLiteral("ZONE"), {u"zone2"_qs, u"zone2-again"_qs, u"zone10"_qs}},
        {false, QStringLiteral("zone 2"), {u"zone2-again"_qs}},
        // The display name of the Rhombus type, then its raw title: both are searched.
        {false, QStringLiteral("PERSON"), {person.front().typeID}},
        {true, QStringLiteral(" "), names(types)},
        {true, QStringLiteral("  "), {}},
        {false, QStringLiteral("doorbell"), {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(names(visibleEventTypes(types, c.showAll, c.search)), c.shown)
            << c.showAll << " '" << c.search.toStdString() << "'";
        // The chips count the camera's types, whatever is searched.
        EXPECT_EQ(observedChipText(types), QStringLiteral("Observed \u00B7 4"));
        EXPECT_EQ(allEventsChipText(types), QStringLiteral("All events \u00B7 5"));
    }
    EXPECT_EQ(observedChipText({}), QStringLiteral("Observed \u00B7 0"));
    EXPECT_EQ(lastMessageDate(types), kNow);
    EXPECT_EQ(lastMessageDate({learned(QStringLiteral("a"), QStringLiteral("A"), 0)}), std::nullopt);
}

TEST(CameraEventsPresentation, RuleRowsNameTheirTypeAndActions)
{
    const QList<LearnedCameraEventType> types{learned(QStringLiteral("motion"), QStringLiteral("VideoSource/MotionAlarm"), 1)};
    CameraActionDefinition snapshot(QUuid::createUuid(), QStringLiteral("Snapshot"), CameraActionKind::snapshot);
    CameraActionDefinition light(QUuid::createUuid(), QStringLiteral("Porch light"), CameraActionKind::url);
    CameraEventRule named(QUuid::createUuid(), kCamera, QStringLiteral("motion"), QStringLiteral("VideoSource/MotionAlarm"));
    CameraEventRule renamed(QUuid::createUuid(), kCamera, QStringLiteral("motion"), QStringLiteral("Driveway"));
    CameraEventRule unknown(QUuid::createUuid(), kCamera, QStringLiteral("never"), QStringLiteral("VideoSource/MotionAlarm"));
    EXPECT_EQ(ruleTitle(named, types), eventDisplayName(QStringLiteral("VideoSource/MotionAlarm")));
    EXPECT_NE(ruleTitle(named, types), named.name);
    EXPECT_EQ(ruleTitle(renamed, types), QStringLiteral("Driveway"));
    EXPECT_EQ(ruleTitle(unknown, types), unknown.name);

    const QList<CameraActionAssignment> assignments{
        CameraActionAssignment(QUuid::createUuid(), named.id, snapshot.id),
        CameraActionAssignment(QUuid::createUuid(), renamed.id, snapshot.id),
        CameraActionAssignment(QUuid::createUuid(), named.id, light.id),
    };
    const struct {
        QList<CameraActionDefinition> actions;
        QString text;
    } cases[] = {
        {{light, snapshot}, QStringLiteral("Snapshot \u00B7 Porch light")},
        {{light}, QStringLiteral("Porch light")},
        {{}, QStringLiteral("No actions assigned")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ruleActionsText(named, assignments, c.actions), c.text);
    EXPECT_EQ(ruleDeletionMessage(QStringLiteral("Driveway")),
              QStringLiteral("Delete Driveway and its action assignments? The reusable actions will remain available."));
}

TEST(CameraEventsPresentation, RecentActivityKeepsTheCamerasFirstFiveRuns)
{
    QList<CameraActionExecution> history;
    for (int i = 0; i < 9; ++i) {
        CameraActionExecution run;
        run.id = QUuid::createUuid();
        run.cameraID = i == 1 ? kOther : kCamera;
        history.append(run);
    }
    const auto kept = cameraHistory(history, kCamera);
    ASSERT_EQ(kept.size(), 5);
    EXPECT_EQ(kept[0].id, history[0].id);
    EXPECT_EQ(kept[1].id, history[2].id);
    EXPECT_EQ(kept[4].id, history[5].id);
    EXPECT_TRUE(cameraHistory(history, QUuid::createUuid()).isEmpty());
}

TEST(CameraEventsPresentation, TypeDetailTexts)
{
    const QList<LearnedCameraEventType> catalog{learned(QStringLiteral("t"), QStringLiteral("First"), 1),
                                                learned(QStringLiteral("t"), QStringLiteral("Second"), 2)};
    EXPECT_EQ(learnedType(catalog, kCamera, QStringLiteral("t"))->descriptor.title, QStringLiteral("First"));
    EXPECT_FALSE(learnedType(catalog, kOther, QStringLiteral("t")));
    EXPECT_FALSE(learnedType(catalog, kCamera, QStringLiteral("T")));

    const std::pair<std::int64_t, QString> counts[] = {{0, u"0 messages received"_qs},
                                                       {1, u"1 message received"_qs},
                                                       {12345, u"12345 messages received"_qs}};
    for (const auto& [count, text] : counts)
        EXPECT_EQ(messagesReceivedText(count), text);
    EXPECT_EQ(eventTypeMessageLine(0), QStringLiteral("Available from the camera"));
    EXPECT_EQ(eventTypeMessageLine(1), QStringLiteral("1 message received"));

    const std::pair<CameraEventPhase, QString> phases[] = {
        {CameraEventPhase::initialized, u"Initial state"_qs}, {CameraEventPhase::started, u"Detection started"_qs},
        {CameraEventPhase::updated, u"State changed"_qs},     {CameraEventPhase::ended, u"Detection ended"_qs},
        {CameraEventPhase::occurred, u"Event detected"_qs},   {CameraEventPhase::deleted, u"Property removed"_qs}};
    for (const auto& [phase, title] : phases)
        EXPECT_EQ(phaseTitle(phase), title);

    const std::pair<const char*, std::optional<QString>> plates[] = {
        {R"({"plate":{"text":"AB 123"}})", u"AB 123"_qs}, {R"({"plate":{"text":42}})", u"42"_qs},
        {R"({"plate":{"text":{"a":1}}})", std::nullopt},  {R"({"plate":{"text":null}})", std::nullopt},
        {R"({"plate":{"text":[1]}})", std::nullopt},      {R"({})", std::nullopt}};
    for (const auto& [payload, text] : plates) {
        CameraEvent event;
        event.payload = *EventValue::fromJson(QJsonDocument::fromJson(payload).object());
        EXPECT_EQ(plateText(event), text) << payload;
    }

    EventTypeDescriptor descriptor;
    descriptor.fieldTypes = {{u"event.payload.b"_qs, u"string"_qs}, {u"Zeta"_qs, u"number"_qs}, {u"alpha"_qs, u"boolean"_qs}};
    EXPECT_EQ(protocolKeys(descriptor), (QStringList{u"Zeta"_qs, u"alpha"_qs, u"event.payload.b"_qs}));

    const auto type = learned(QStringLiteral("VideoSource/MotionAlarm"), QStringLiteral("VideoSource/MotionAlarm"), 1);
    const auto first = connectRule(kCamera, type);
    const auto second = connectRule(kCamera, type);
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.typeID, type.descriptor.id);
    EXPECT_EQ(first.name, eventDisplayName(type.descriptor.title));
    EXPECT_TRUE(first.enabled);
}

TEST(CameraEventsPresentation, SampleRowsAreTheContextsFieldPaths)
{
    // A Protect smart detection with a plate, a slash in a value and a peer-chosen key.
    const auto found = protectEvents(R"({"type":"add","item":{"id":"s","device":"cam1","type":"smartDetectZone",
        "smartDetectTypes":["vehicle"],"licensePlate":"AB 123","<b>x</b>":"a/b"}})");
    ASSERT_FALSE(found.empty());
    const CameraEvent& event = found.front();
    const auto fields = sampleFields(event, QStringLiteral("Gate <i>cam</i>"));
    const EventValue context = event.context(QStringLiteral("Gate <i>cam</i>"));
    QStringList paths;
    for (const auto& field : fields)
        paths.append(field.path);
    EXPECT_EQ(paths, context.fieldPaths());

    const auto value = [&](const QString& path) {
        const auto at = std::find_if(fields.cbegin(), fields.cend(), [&](const auto& field) { return field.path == path; });
        return at == fields.cend() ? QString() : at->value;
    };
    EXPECT_EQ(value(u"camera.name"_qs), QStringLiteral("\"Gate <i>cam</i>\""));
    EXPECT_EQ(value(u"event.payload.plate.text"_qs), QStringLiteral("\"AB 123\""));
    EXPECT_EQ(value(u"event.payload.classes"_qs), QStringLiteral("[\"vehicle\"]"));
    const QString pointer = QStringLiteral("#/event/native/item/%3Cb%3Ex%3C~1b%3E");
    ASSERT_TRUE(paths.contains(pointer)) << paths.join(u' ').toStdString();
    EXPECT_EQ(value(pointer), QStringLiteral("\"a/b\""));

    // The search matches paths, case folded, untrimmed; never values.
    QStringList plate;
    for (const auto& field : fields) {
        if (sampleFieldMatches(field, QStringLiteral("PLATE")))
            plate.append(field.path);
    }
    EXPECT_TRUE(plate.contains(u"event.payload.plate.text"_qs));
    for (const QString& search : {u"AB 123"_qs, u" "_qs}) {
        EXPECT_TRUE(std::none_of(fields.cbegin(), fields.cend(),
                                 [&](const auto& field) { return sampleFieldMatches(field, search); }))
            << search.toStdString();
    }
    EXPECT_TRUE(std::all_of(fields.cbegin(), fields.cend(), [](const auto& field) { return sampleFieldMatches(field, {}); }));
}

TEST(CameraEventsPresentation, SampleRowsAreBoundedForAHostileMessage)
{
    // Five objects of 130 keys each (more paths than a page shows) and one long value.
    QJsonObject item{{u"id"_qs, u"s"_qs}, {u"device"_qs, u"cam1"_qs}, {u"type"_qs, u"motion"_qs},
                     {u"a"_qs, QString(20'000, u'x')}};
    for (int group = 0; group < 5; ++group) {
        QJsonObject members;
        for (int key = 0; key < 130; ++key)
            members.insert(QStringLiteral("k%1").arg(key, 3, 10, QLatin1Char('0')), key);
        item.insert(QStringLiteral("g%1").arg(group), members);
    }
    const auto found = protectEvents(QJsonDocument(QJsonObject{{u"type"_qs, u"add"_qs}, {u"item"_qs, item}}).toJson());
    ASSERT_FALSE(found.empty());
    const auto fields = sampleFields(found.front(), QStringLiteral("Gate"));
    EXPECT_EQ(fields.size(), 512);
    const auto longest = std::max_element(fields.cbegin(), fields.cend(), [](const auto& a, const auto& b) {
        return a.value.size() < b.value.size();
    });
    EXPECT_EQ(longest->value.size(), kFieldValueTextLimit + 1) << longest->path.toStdString();
}

TEST(CameraEventsPresentation, ElapsedTimeLeavesAgoToTheLine)
{
    const std::pair<double, QString> cases[] = {{0, u"0 seconds"_qs},  {-30, u"0 seconds"_qs}, {1, u"1 second"_qs},
                                                {59, u"59 seconds"_qs}, {60, u"1 minute"_qs},  {7200, u"2 hours"_qs},
                                                {86'400 * 3, u"3 days"_qs}};
    for (const auto& [ago, text] : cases)
        EXPECT_EQ(elapsedText(kNow.addingSeconds(-ago), kNow), text) << ago;
}

// Two types of one camera that would read alike: the advertised motion alarm and the rule engine's
// motion have names of their own; types that still share one are marked so views show the topic.
TEST(CameraEventsPresentation, TypesOfOneCameraReadApart)
{
    const auto alarm = learned(QStringLiteral("alarm"), QStringLiteral("VideoSource/MotionAlarm"), 0);
    const auto motion = learned(QStringLiteral("motion"), QStringLiteral("RuleEngine/CellMotionDetector/Motion"), 3);
    const auto tamper = learned(QStringLiteral("tamper"), QStringLiteral("RuleEngine/TamperDetector/Tamper"), 0);
    const auto otherTamper = learned(QStringLiteral("tamper2"), QStringLiteral("VideoSource/Tamper"), 0);
    const auto elsewhere = learned(QStringLiteral("motion2"), QStringLiteral("tns1:RuleEngine/CellMotionDetector/Motion"), 1, kOther);
    const QList types{alarm, motion, tamper, otherTamper, elsewhere};
    EXPECT_NE(eventDisplayName(alarm.descriptor.title), eventDisplayName(motion.descriptor.title));
    const struct {
        LearnedCameraEventType type;
        bool shared;
    } cases[] = {{alarm, false}, {motion, false}, {tamper, true}, {otherTamper, true}, {elsewhere, false}};
    for (const auto& c : cases)
        EXPECT_EQ(sharesDisplayName(c.type, types), c.shared) << c.type.descriptor.title.toStdString();
}
