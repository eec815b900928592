#include "OrlentisAutomation/RuleEditorTexts.h"

#include "Models/CameraActionTimeout.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orlentis;
using namespace orlentis::RuleEditorTexts;

TEST(RuleEditorTexts, FieldPathTitles)
{
    const std::pair<QString, QString> cases[]{
        {QStringLiteral("event.payload.plate.text"), QStringLiteral("License plate")},
        {QStringLiteral("/event/payload/plate/text"), QStringLiteral("License plate")},
        {QStringLiteral("/event/payload/active"), QStringLiteral("Active state")},
        {QStringLiteral("camera.name"), QStringLiteral("Camera name")},
        {QStringLiteral("/event/phase"), QStringLiteral("Event timing")},
        {QStringLiteral("event.payload.vehicle.color"), QStringLiteral("vehicle.color")},
        {QStringLiteral("/event/payload/a b"), QStringLiteral("a b")},
        {QStringLiteral("event.source.Rule"), QStringLiteral("event.source.Rule")},
        {QString(), QString()},
    };
    for (const auto& [path, title] : cases)
        EXPECT_EQ(fieldPathTitle(path), title) << path.toStdString();
}

TEST(RuleEditorTexts, FieldPathOptionsHoldTheCurrentPathOnceInCodePointOrder)
{
    const QStringList suggestions{QStringLiteral("event.b"), QStringLiteral("Event.a"), QStringLiteral("/event/c"),
                                  QStringLiteral("event.b")};
    EXPECT_EQ(fieldPathOptions(suggestions, QStringLiteral("event.b")),
              (QStringList{QStringLiteral("/event/c"), QStringLiteral("Event.a"), QStringLiteral("event.b")}));
    EXPECT_EQ(fieldPathOptions(suggestions, QString()).first(), QString()) << "an empty path sorts first";
    // Above U+FFFF, code point order differs from UTF-16 order: U+1F600 sorts after U+FF5E.
    EXPECT_EQ(sortedUnique({QStringLiteral("\U0001F600"), QStringLiteral("\uFF5E")}),
              (QStringList{QStringLiteral("\uFF5E"), QStringLiteral("\U0001F600")}));
}

TEST(RuleEditorTexts, ValueTypeConversions)
{
    struct Case {
        EventValue value;
        ConditionValueType type;
        EventValue expected;
    };
    const EventValue object(EventValue::Object{{QStringLiteral("a"), EventValue(1)}});
    const Case cases[]{
        {EventValue(5), ConditionValueType::text, EventValue(QStringLiteral("5"))},
        {EventValue(2.5), ConditionValueType::text, EventValue(QStringLiteral("2.5"))},
        {EventValue(QStringLiteral("12.5")), ConditionValueType::number, EventValue(12.5)},
        {EventValue(QStringLiteral("abc")), ConditionValueType::number, EventValue(0)},
        {EventValue(QStringLiteral(" 12")), ConditionValueType::number, EventValue(0)},
        {EventValue(QStringLiteral("nan")), ConditionValueType::number, EventValue(0)},
        {EventValue(QStringLiteral("inf")), ConditionValueType::number, EventValue(0)},
        {EventValue(QStringLiteral("-infinity")), ConditionValueType::number, EventValue(0)},
        {EventValue(QStringLiteral("1e999")), ConditionValueType::number, EventValue(0)},
        {EventValue(QStringLiteral("-1e3")), ConditionValueType::number, EventValue(-1000)},
        {EventValue(QStringLiteral("anything")), ConditionValueType::boolean, EventValue(true)},
        {EventValue(false), ConditionValueType::boolean, EventValue(true)},
        {EventValue(false), ConditionValueType::text, EventValue(QStringLiteral("false"))},
        {EventValue(nullptr), ConditionValueType::text, EventValue(QString())},
        {EventValue(nullptr), ConditionValueType::number, EventValue(0)},
        {object, ConditionValueType::text, EventValue(QString())},
        {EventValue(7), ConditionValueType::null, EventValue(nullptr)},
    };
    for (const Case& c : cases) {
        const EventValue converted = convertedValue(c.value, c.type);
        EXPECT_EQ(converted, c.expected) << c.value.jsonString().toStdString() << " as " << rawValue(c.type).toStdString();
        EXPECT_TRUE(converted.toJson().has_value()) << "every conversion can be stored";
    }
    EXPECT_EQ(valueType(object), ConditionValueType::text);
    EXPECT_EQ(valueText(object), QStringLiteral("{\"a\":1}"));
    EXPECT_EQ(valueType(EventValue(3)), ConditionValueType::number);
    EXPECT_EQ(conditionValueTypeFromRawValue(u"Number"), ConditionValueType::number);
    EXPECT_EQ(conditionValueTypeFromRawValue(u"number"), std::nullopt);
}

TEST(RuleEditorTexts, NumberFieldTakesFiniteNumbersOnly)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(finiteNumber(QStringLiteral("2,5"), german), 2.5);
    EXPECT_EQ(finiteNumber(QStringLiteral("42"), QLocale::c()), 42.0);
    for (const char* text : {"nan", "NaN", "inf", "-inf", "1e999", "", "abc"}) {
        EXPECT_EQ(finiteNumber(QString::fromLatin1(text), QLocale::c()), std::nullopt) << text;
        EXPECT_EQ(finiteNumber(QString::fromLatin1(text), german), std::nullopt) << text;
    }
}

TEST(RuleEditorTexts, NewConditionIsActiveEqualsTrue)
{
    const CameraEventCondition first = newCondition();
    const CameraEventCondition second = newCondition();
    EXPECT_EQ(first.fieldPath, QStringLiteral("event.payload.active"));
    EXPECT_EQ(first.comparison, CameraEventComparison::equals);
    EXPECT_EQ(first.value, EventValue(true));
    EXPECT_NE(first.id, second.id);
}

TEST(RuleEditorTexts, AssignmentCardTexts)
{
    const QList<CameraActionDevice> devices{{QStringLiteral("mac"), QStringLiteral("Desk"), true},
                                            {QStringLiteral("pi"), QStringLiteral("Porch"), false}};
    CameraActionDefinition action(QUuid::createUuid(), QStringLiteral("Chime"), CameraActionKind::speech);
    action.repeatTimeoutSeconds = 300;
    const auto assignment = [](QStringList ids, std::optional<std::int64_t> override = std::nullopt, bool enabled = true) {
        CameraActionAssignment entry(QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid());
        entry.deviceIDs = std::move(ids);
        entry.repeatTimeoutOverride = override;
        entry.enabled = enabled;
        return entry;
    };

    struct DeviceCase {
        QStringList ids;
        QList<CameraActionDevice> offered;
        QString summary;
        QStringList unavailable;
    };
    const DeviceCase deviceCases[]{
        {{}, {}, QStringLiteral("Any running device"), {}},
        {{QStringLiteral("mac")}, devices, QStringLiteral("Desk"), {}},
        {{QStringLiteral("gone")}, devices, QStringLiteral("One saved device"), {QStringLiteral("gone")}},
        {{QStringLiteral("a"), QStringLiteral("b")}, {}, QStringLiteral("2 selected devices"),
         {QStringLiteral("a"), QStringLiteral("b")}},
    };
    for (const DeviceCase& c : deviceCases) {
        EXPECT_EQ(deviceSummary(assignment(c.ids), c.offered), c.summary);
        EXPECT_EQ(unavailableDeviceIDs(assignment(c.ids), c.offered), c.unavailable);
    }
    EXPECT_EQ(deviceChipTitle(devices[0]), QStringLiteral("Desk \u00B7 this device"));
    EXPECT_EQ(deviceChipTitle(devices[1]), QStringLiteral("Porch"));

    CameraActionDefinition immediate = action;
    immediate.repeatTimeoutSeconds = 0;
    struct TimeoutCase {
        CameraActionAssignment entry;
        std::optional<CameraActionDefinition> action;
        QString summary;
    };
    const TimeoutCase timeoutCases[]{
        {assignment({}, 600, false), action, QStringLiteral("Paused for this automation")},
        {assignment({}), immediate, QStringLiteral("Runs for each matching event")},
        {assignment({}, 0), action, QStringLiteral("Runs for each matching event")},
        {assignment({}), action, QStringLiteral("Wait ") + CameraActionTimeout::description(300) +
                                     QStringLiteral(" before repeating")},
        {assignment({}, 90), std::nullopt, QStringLiteral("Wait 90 seconds before repeating")},
        {assignment({}), std::nullopt, QStringLiteral("Runs for each matching event")},
    };
    for (const TimeoutCase& c : timeoutCases)
        EXPECT_EQ(timeoutSummary(c.entry, c.action), c.summary);

    // Toggling: a device chip under "Any device" targets that device alone; removing the last
    // one targets any device again; duplicates go together.
    CameraActionAssignment entry = togglingDevice(assignment({}), QStringLiteral("pi"));
    EXPECT_EQ(entry.deviceIDs, QStringList{QStringLiteral("pi")});
    EXPECT_TRUE(togglingDevice(entry, QStringLiteral("pi")).deviceIDs.isEmpty());
    EXPECT_EQ(togglingDevice(assignment({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("x")}),
                             QStringLiteral("x"))
                  .deviceIDs,
              QStringList{QStringLiteral("y")});

    EXPECT_EQ(withCustomTimeout(assignment({}), true, action).repeatTimeoutOverride, 300);
    EXPECT_EQ(withCustomTimeout(assignment({}), true, std::nullopt).repeatTimeoutOverride, 0);
    EXPECT_EQ(withCustomTimeout(assignment({}, 30), false, action).repeatTimeoutOverride, std::nullopt);

    EXPECT_EQ(cardTitle(std::nullopt), QStringLiteral("Unavailable action"));
    EXPECT_EQ(cardSubtitle(std::nullopt), QStringLiteral("Choose a replacement from your library."));
    EXPECT_EQ(cardSymbol(std::nullopt), QStringLiteral("exclamationmark.triangle"));
    EXPECT_EQ(cardSubtitle(action), QStringLiteral("Speak text"));
    EXPECT_EQ(cardSymbol(action), QStringLiteral("speaker.wave.2"));
}
