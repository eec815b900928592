#include "Models/CameraActionAssignment.h"
#include "Models/CameraActionDefinition.h"
#include "Models/CameraActionExecution.h"
#include "Models/CameraActionTimeout.h"
#include "Models/CameraEventRule.h"
#include "TestJson.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orlentis;

namespace {

const nimbra::Date kDecodedAt = nimbra::Date::fromSecondsSinceReferenceDate(700000000.25);
const QByteArray kActionID = "6f1c2d3e-4a5b-4c6d-8e7f-9a0b1c2d3e4f";

QJsonObject withMember(QJsonObject object, const char* key, const QJsonValue& value)
{
    if (value.isUndefined())
        object.remove(QLatin1String(key));
    else
        object.insert(QLatin1String(key), value);
    return object;
}

} // namespace

TEST(CameraActionDefinition, UrlActionWithOnlyIdAndKindTakesEveryDefault)
{
    const auto action = CameraActionDefinition::fromJson(test::parseObject(R"({"id":")" + kActionID + R"(","kind":"url"})"), kDecodedAt);
    ASSERT_TRUE(action) << action.error().message().toStdString();
    EXPECT_EQ(action->id, QUuid::fromString(QLatin1String(kActionID)));
    EXPECT_EQ(action->kind, CameraActionKind::url);
    EXPECT_EQ(action->name, QString());
    EXPECT_EQ(action->repeatTimeoutSeconds, 0);
    EXPECT_EQ(action->recordingDurationSeconds, 30);
    EXPECT_TRUE(action->includeAudio);
    EXPECT_EQ(action->destination, CameraActionDestination::local);
    EXPECT_EQ(action->speechText, QStringLiteral("Someone is at {{camera.name}}."));
    EXPECT_EQ(action->voiceIdentifier, QString());
    EXPECT_EQ(action->speechVolume, 1.0);
    EXPECT_EQ(action->requestURL, QString());
    EXPECT_EQ(action->requestMethod, QStringLiteral("POST"));
    EXPECT_TRUE(action->requestHeaders.empty());
    EXPECT_EQ(action->requestBodyTemplate, QString());
    EXPECT_EQ(action->requestTimeoutSeconds, 15);
    EXPECT_EQ(action->requestRetryCount, 0);
    EXPECT_EQ(action->revision, 1);
    EXPECT_EQ(action->createdAt, kDecodedAt);
    EXPECT_EQ(action->updatedAt, kDecodedAt);

    // Every key is written, empty texts and maps included, and reads back equal.
    const QJsonObject json = *action->toJson();
    EXPECT_EQ(json.size(), 19);
    EXPECT_EQ(json.value(QStringLiteral("requestHeaders")), QJsonValue(QJsonObject()));
    EXPECT_EQ(json.value(QStringLiteral("id")).toString(), QString::fromLatin1(kActionID).toUpper());
    EXPECT_EQ(CameraActionDefinition::fromJson(json, kDecodedAt), *action);
}

TEST(CameraActionDefinition, DecodingTable)
{
    const QJsonObject base = test::parseObject(R"({"id":")" + kActionID + R"(","kind":"speech","createdAt":12.5})");
    struct Case {
        const char* key;
        QJsonValue value;
        bool decodes;
    } cases[] = {
        {"speechVolume", QJsonValue(QJsonValue::Null), true},
        {"speechVolume", QStringLiteral("loud"), false},
        {"kind", QJsonValue(QJsonValue::Undefined), false},
        {"kind", QStringLiteral("URL"), false},
        {"kind", QJsonValue(QJsonValue::Null), false},
        {"destination", QStringLiteral("cloud"), false},
        {"destination", QStringLiteral("photos"), true},
        {"requestHeaders", QJsonObject{{QStringLiteral("X-A"), 1}}, false},
        {"repeatTimeoutSeconds", 1.5, false},
        {"id", QStringLiteral("not-a-uuid"), false},
        {"unknownKey", 5, true},
    };
    for (const Case& c : cases) {
        const auto action = CameraActionDefinition::fromJson(withMember(base, c.key, c.value), kDecodedAt);
        EXPECT_EQ(action.has_value(), c.decodes) << c.key;
        if (action) {
            EXPECT_EQ(action->speechVolume, 1.0);
            EXPECT_EQ(action->updatedAt, nimbra::Date::fromSecondsSinceReferenceDate(12.5)) << "updatedAt follows createdAt";
        }
    }
}

TEST(CameraActionDefinition, OutOfRangeValuesRoundTripUnchanged)
{
    CameraActionDefinition action(QUuid::createUuid(), QStringLiteral("Gate"), CameraActionKind::url,
                                  nimbra::Date::fromSecondsSinceReferenceDate(5.125));
    action.repeatTimeoutSeconds = -5;
    action.recordingDurationSeconds = 40'000'000;
    action.speechVolume = 7.5;
    action.requestRetryCount = 99;
    action.requestHeaders = {{QStringLiteral("X-Token"), QStringLiteral("{{event.id}}")}};
    action.updatedAt = nimbra::Date::fromSecondsSinceReferenceDate(6.0625);
    const auto json = action.toJson();
    ASSERT_TRUE(json);
    const auto bytes = nimbra::json::write(*json);
    const auto again = CameraActionDefinition::fromJson(test::parseObject(*bytes));
    EXPECT_EQ(again, action);
    EXPECT_EQ(qHash(*again), qHash(action));

    action.speechVolume = std::nan("");
    EXPECT_FALSE(action.toJson()) << "JSON holds no NaN";
    // Both zeros are one volume, for equality and hashing alike.
    CameraActionDefinition plus = *again, minus = *again;
    plus.speechVolume = 0.0;
    minus.speechVolume = -0.0;
    EXPECT_EQ(plus, minus);
    EXPECT_EQ(qHash(plus), qHash(minus));
}

TEST(CameraActionDefinition, KindsAndDestinationsMatchTheirTextsExactly)
{
    EXPECT_EQ(cameraActionKindFromRawValue(u"url"), CameraActionKind::url);
    EXPECT_EQ(cameraActionKindFromRawValue(u"URL"), std::nullopt);
    EXPECT_EQ(cameraActionKindFromRawValue(u" url"), std::nullopt);
    EXPECT_EQ(title(CameraActionKind::recording), QStringLiteral("Save recording"));
    EXPECT_EQ(title(CameraActionKind::speech), QStringLiteral("Speak text"));
    EXPECT_EQ(cameraActionDestinationFromRawValue(u"photos"), CameraActionDestination::photos);
    EXPECT_EQ(cameraActionDestinationFromRawValue(u"Photos"), std::nullopt);
}

TEST(CameraActionTimeout, PresetsAndWording)
{
    const auto& presets = CameraActionTimeout::presets();
    ASSERT_EQ(presets.size(), 45);
    EXPECT_EQ(presets.first(), 0);
    EXPECT_EQ(presets.last(), CameraActionTimeout::maximum);
    EXPECT_TRUE(std::adjacent_find(presets.begin(), presets.end(), std::greater_equal<>()) == presets.end());

    const struct {
        std::int64_t seconds;
        const char* text;
    } cases[] = {{0, "No timeout"},        {1, "1 second"},          {50, "50 seconds"},      {60, "1 minute"},
                 {90, "90 seconds"},       {3660, "61 minutes"},     {3601, "3601 seconds"}, {7200, "2 hours"},
                 {86400, "1 day"},         {604800, "1 week"},       {1209600, "2 weeks"},   {31449600, "52 weeks"},
                 {31536000, "1 year"},     {63072000, "2 years"},    {-120, "-2 minutes"}};
    for (const auto& c : cases)
        EXPECT_EQ(CameraActionTimeout::description(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(CameraEventRule, MinimalRuleTakesDefaults)
{
    const auto rule = CameraEventRule::fromJson(
        test::parseObject(R"({"id":"11111111-2222-4333-8444-555555555555","cameraID":"0a1b2c3d-4e5f-4a6b-8c7d-8e9f0a1b2c3d","typeID":"motion"})"),
        kDecodedAt);
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->name, QStringLiteral("motion"));
    EXPECT_EQ(rule->sourceID, std::nullopt);
    EXPECT_EQ(rule->phases, (std::set{CameraEventPhase::started, CameraEventPhase::occurred}));
    EXPECT_TRUE(rule->conditions.empty());
    EXPECT_TRUE(rule->enabled);
    EXPECT_EQ(rule->createdAt, kDecodedAt);
    EXPECT_EQ(rule->updatedAt, kDecodedAt);
    EXPECT_FALSE(rule->toJson()->contains(QStringLiteral("sourceID")));
}

TEST(CameraEventRule, DecodingTable)
{
    const QJsonObject base = test::parseObject(
        R"({"id":"11111111-2222-4333-8444-555555555555","cameraID":"0a1b2c3d-4e5f-4a6b-8c7d-8e9f0a1b2c3d","typeID":"motion"})");
    const QJsonObject condition = test::parseObject(
        R"({"id":"21111111-2222-4333-8444-555555555555","fieldPath":"event.payload.State","comparison":"equals","value":null})");
    struct Case {
        const char* key;
        QJsonValue value;
        bool decodes;
    } cases[] = {
        {"phases", QJsonArray{QStringLiteral("ended"), QStringLiteral("ended")}, true},
        {"phases", QJsonArray{}, true},
        {"phases", QJsonArray{QStringLiteral("begun")}, false},
        {"conditions", QJsonArray{condition}, true},
        {"conditions", QJsonArray{withMember(condition, "comparison", QStringLiteral("matches"))}, false},
        {"conditions", QJsonArray{withMember(condition, "value", QJsonValue(QJsonValue::Undefined))}, false},
        {"conditions", QJsonArray{1}, false},
        {"typeID", QJsonValue(QJsonValue::Null), false},
        {"enabled", QStringLiteral("yes"), false},
        {"sourceID", QString(), true},
    };
    for (const Case& c : cases) {
        const auto rule = CameraEventRule::fromJson(withMember(base, c.key, c.value), kDecodedAt);
        EXPECT_EQ(rule.has_value(), c.decodes) << c.key << " " << test::written(withMember(base, c.key, c.value)).constData();
    }
    const auto twice = CameraEventRule::fromJson(withMember(base, "phases", QJsonArray{QStringLiteral("ended"), QStringLiteral("ended")}));
    EXPECT_EQ(twice->phases, std::set{CameraEventPhase::ended});
    const auto withCondition = CameraEventRule::fromJson(withMember(base, "conditions", QJsonArray{condition}));
    EXPECT_TRUE(withCondition->conditions.at(0).value.isNull());
    // An empty source is kept, unlike an absent one.
    const auto emptySource = CameraEventRule::fromJson(withMember(base, "sourceID", QString()));
    EXPECT_EQ(emptySource->sourceID, QString());
    EXPECT_TRUE(emptySource->toJson()->contains(QStringLiteral("sourceID")));
}

TEST(CameraEventRule, PhasesAreWrittenInOneOrderAndRoundTrip)
{
    CameraEventRule rule(QUuid::createUuid(), QUuid::createUuid(), QStringLiteral("motion"), QStringLiteral("Door"),
                         nimbra::Date::fromSecondsSinceReferenceDate(3.5));
    rule.phases = {CameraEventPhase::occurred, CameraEventPhase::ended, CameraEventPhase::initialized};
    rule.conditions.emplace_back(QStringLiteral("event.payload.count"), CameraEventComparison::greaterThan, EventValue(5));
    rule.conditions.emplace_back(QStringLiteral("camera.name"), CameraEventComparison::contains, EventValue("Door"));
    const auto json = rule.toJson();
    ASSERT_TRUE(json);
    EXPECT_EQ(test::written(QJsonObject{{QStringLiteral("p"), json->value(QStringLiteral("phases"))}}),
              QByteArray(R"({"p":["initialized","ended","occurred"]})"));
    EXPECT_EQ(CameraEventRule::fromJson(test::parseObject(test::written(*json))), rule);
}

TEST(CameraActionAssignment, DefaultsAndOverride)
{
    const auto assignment = CameraActionAssignment::fromJson(
        test::parseObject(R"({"id":"11111111-2222-4333-8444-555555555555","ruleID":"21111111-2222-4333-8444-555555555555","actionID":"31111111-2222-4333-8444-555555555555","createdAt":9})"));
    ASSERT_TRUE(assignment);
    EXPECT_TRUE(assignment->deviceIDs.isEmpty());
    EXPECT_EQ(assignment->repeatTimeoutOverride, std::nullopt);
    EXPECT_TRUE(assignment->enabled);
    EXPECT_EQ(assignment->updatedAt, nimbra::Date::fromSecondsSinceReferenceDate(9));
    EXPECT_FALSE(assignment->toJson().contains(QStringLiteral("repeatTimeoutOverride")));

    CameraActionAssignment zero = *assignment;
    zero.repeatTimeoutOverride = 0;
    zero.deviceIDs = {QStringLiteral("device-A")};
    EXPECT_EQ(zero.toJson().value(QStringLiteral("repeatTimeoutOverride")), QJsonValue(0));
    EXPECT_EQ(CameraActionAssignment::fromJson(zero.toJson()), zero);
    EXPECT_FALSE(CameraActionAssignment::fromJson(withMember(zero.toJson(), "deviceIDs", QJsonArray{1})));
}

TEST(CameraActionExecution, StrictRecord)
{
    CameraActionDefinition action(QUuid::createUuid(), QStringLiteral("Porch light"), CameraActionKind::url);
    action.revision = 4;
    CameraEvent event;
    event.id = QUuid::createUuid();
    event.cameraID = QUuid::createUuid();
    const CameraActionExecution execution(QUuid::createUuid(), action, event, QStringLiteral("device-A"),
                                          CameraActionExecution::Status::queued, QString(),
                                          nimbra::Date::fromSecondsSinceReferenceDate(100.75));
    action.name = QStringLiteral("Renamed");
    action.revision = 5;
    EXPECT_EQ(execution.actionName, QStringLiteral("Porch light"));
    EXPECT_EQ(execution.actionRevision, 4);
    EXPECT_EQ(execution.cameraID, event.cameraID);

    const QJsonObject json = execution.toJson();
    EXPECT_EQ(json.size(), 13);
    EXPECT_EQ(json.value(QStringLiteral("outputURLs")), QJsonValue(QJsonArray()));
    EXPECT_EQ(CameraActionExecution::fromJson(test::parseObject(test::written(json))), execution);
    for (const QString& key : json.keys())
        EXPECT_FALSE(CameraActionExecution::fromJson(withMember(json, key.toLatin1().constData(), QJsonValue(QJsonValue::Undefined))))
            << key.toStdString();
    EXPECT_FALSE(CameraActionExecution::fromJson(withMember(json, "message", QJsonValue(QJsonValue::Null))));
    EXPECT_FALSE(CameraActionExecution::fromJson(withMember(json, "status", QStringLiteral("done"))));
    EXPECT_TRUE(CameraActionExecution::fromJson(withMember(json, "status", QStringLiteral("suppressed"))));
}
