#include "CameraAutomation/CameraActionResult.h"
#include "CameraAutomation/CameraAutomationError.h"
#include "CameraAutomation/CameraEventRuleMatcher.h"
#include "CameraSupport/AppLog.h"

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

const QUuid kCamera = QUuid::fromString(u"0A1B2C3D-4E5F-4A6B-8C7D-8E9F0A1B2C3D");

CameraEvent motion()
{
    CameraEvent event;
    event.id = QUuid::createUuid();
    event.cameraID = kCamera;
    event.typeID = QStringLiteral("motion");
    event.sourceID = QStringLiteral("VideoSource_1");
    event.phase = CameraEventPhase::started;
    event.routingValid = true;
    event.payload = EventValue::Object{
        {QStringLiteral("flag"), false},
        {QStringLiteral("zero"), 0},
        {QStringLiteral("none"), nullptr},
        {QStringLiteral("count"), 5},
        {QStringLiteral("digits"), QStringLiteral("5")},
        {QStringLiteral("one"), 1.0},
        {QStringLiteral("zone"), QStringLiteral("Front Gate")},
        {QStringLiteral("cafe"), QStringLiteral("Cafe\u0301")},
        {QStringLiteral("ids"), EventValue::Array{3, 7}},
        {QStringLiteral("names"), EventValue::Array{QStringLiteral("gate"), QStringLiteral("door")}},
    };
    return event;
}

CameraEventRule ruleFor(std::vector<CameraEventCondition> conditions = {})
{
    CameraEventRule rule(QUuid::createUuid(), kCamera, QStringLiteral("motion"), QStringLiteral("Motion"));
    rule.conditions = std::move(conditions);
    return rule;
}

CameraEventCondition condition(const char* path, CameraEventComparison comparison, EventValue value)
{
    return CameraEventCondition(QString::fromLatin1(path), comparison, std::move(value));
}

} // namespace

TEST(CameraEventRuleMatcher, FieldChecksComeFirst)
{
    const CameraEvent event = motion();
    EXPECT_TRUE(CameraEventRuleMatcher::matches(ruleFor(), event, QStringLiteral("Porch")));

    CameraEventRule disabled = ruleFor();
    disabled.enabled = false;
    CameraEvent replay = event;
    replay.isReplay = true;
    CameraEvent unroutable = event;
    unroutable.routingValid = false;
    CameraEvent ended = event;
    ended.phase = CameraEventPhase::ended;
    CameraEventRule startedOnly = ruleFor();
    startedOnly.phases = {CameraEventPhase::started};
    CameraEventRule noPhases = ruleFor();
    noPhases.phases.clear();
    CameraEventRule otherSource = ruleFor();
    otherSource.sourceID = QStringLiteral("VideoSource_2");
    CameraEventRule sameSource = ruleFor();
    sameSource.sourceID = QStringLiteral("VideoSource_1");
    CameraEvent otherCamera = event;
    otherCamera.cameraID = QUuid::createUuid();
    CameraEvent otherType = event;
    otherType.typeID = QStringLiteral("Motion");

    EXPECT_FALSE(CameraEventRuleMatcher::matches(disabled, event, {}));
    EXPECT_FALSE(CameraEventRuleMatcher::matches(ruleFor(), replay, {}));
    EXPECT_FALSE(CameraEventRuleMatcher::matches(ruleFor(), unroutable, {}));
    EXPECT_FALSE(CameraEventRuleMatcher::matches(startedOnly, ended, {}));
    EXPECT_FALSE(CameraEventRuleMatcher::matches(noPhases, event, {}));
    EXPECT_FALSE(CameraEventRuleMatcher::matches(otherSource, event, {}));
    EXPECT_TRUE(CameraEventRuleMatcher::matches(sameSource, event, {}));
    EXPECT_FALSE(CameraEventRuleMatcher::matches(ruleFor(), otherCamera, {}));
    EXPECT_FALSE(CameraEventRuleMatcher::matches(ruleFor(), otherType, {}));
}

TEST(CameraEventRuleMatcher, ComparisonTable)
{
    using C = CameraEventComparison;
    const struct {
        const char* path;
        C comparison;
        EventValue value;
        bool holds;
    } cases[] = {
        {"event.payload.missing", C::equals, nullptr, false},
        {"event.payload.missing", C::notEquals, 1, false},
        {"event.payload.none", C::notEquals, 1, false},
        {"event.payload.none", C::equals, nullptr, true},
        {"event.payload.flag", C::exists, nullptr, true},
        {"event.payload.zero", C::exists, nullptr, true},
        {"event.payload.none", C::exists, nullptr, false},
        {"event.payload.digits", C::greaterThan, 3, false},
        {"event.payload.count", C::greaterThan, 3, true},
        {"event.payload.count", C::greaterThan, 5, false},
        {"event.payload.count", C::greaterThan, "3", false},
        {"event.payload.count", C::lessThan, 7, true},
        {"event.payload.flag", C::lessThan, true, false},
        {"event.payload.one", C::equals, 1, true},
        {"event.payload.one", C::equals, "1", false},
        {"event.payload.one", C::notEquals, 2, true},
        {"event.payload.zone", C::contains, "Gate", true},
        {"event.payload.zone", C::contains, "gate", false},
        {"event.payload.count", C::contains, 5, false},
        {"event.payload.ids", C::contains, 7, true},
        {"event.payload.ids", C::contains, 4, false},
        {"event.payload.names", C::contains, "gate", true},
        {"event.payload.names", C::contains, "ga", false},
        {"event.payload.cafe", C::equals, "Caf\u00e9", true},
        {"event.payload.cafe", C::contains, "f\u00e9", true},
        {"#/event/payload/zone", C::equals, "Front Gate", true},
        {"camera.name", C::equals, "Porch", true},
    };
    const EventValue context = motion().context(QStringLiteral("Porch"));
    for (const auto& c : cases)
        EXPECT_EQ(CameraEventRuleMatcher::holds(CameraEventCondition(QString::fromLatin1(c.path), c.comparison, c.value), context), c.holds)
            << c.path << " " << rawValue(c.comparison).toStdString() << " " << c.value.jsonString().toStdString();
}

TEST(CameraEventRuleMatcher, ConditionsHoldInOrder)
{
    const CameraEvent event = motion();
    using C = CameraEventComparison;
    EXPECT_TRUE(CameraEventRuleMatcher::matches(
        ruleFor({condition("event.payload.count", C::greaterThan, 1), condition("event.payload.zone", C::contains, "Front")}), event, {}));
    EXPECT_FALSE(CameraEventRuleMatcher::matches(
        ruleFor({condition("event.payload.count", C::lessThan, 1), condition("event.payload.missing", C::exists, nullptr)}), event, {}));
    EXPECT_FALSE(CameraEventRuleMatcher::matches(
        ruleFor({condition("event.payload.count", C::greaterThan, 1), condition("event.payload.missing", C::exists, nullptr)}), event, {}));
}

TEST(CameraAutomationResults, ErrorsKeepTheirSentence)
{
    const CameraAutomationError error(QStringLiteral("Enter an action name."));
    EXPECT_EQ(error.errorDescription(), QStringLiteral("Enter an action name."));
    EXPECT_EQ(nimbra::ErrorInfo(error.errorInfo()).localizedDescription, QStringLiteral("Enter an action name."));
    const CameraActionResult spoken{QStringLiteral("Announcement completed."), {}};
    EXPECT_TRUE(spoken.outputURLs.isEmpty());
}
