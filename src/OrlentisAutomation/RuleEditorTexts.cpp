#include "OrlentisAutomation/RuleEditorTexts.h"

#include "CameraSupport/TypedName.h"
#include "Models/CameraActionTimeout.h"
#include "NimbraCore/UnicodeText.h"
#include "OrlentisAutomation/AutomationTexts.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orlentis::RuleEditorTexts {

namespace {

struct PhaseRow {
    CameraEventPhase phase;
    const char* title;
    const char* symbol;
};

constexpr PhaseRow kPhases[]{
    {CameraEventPhase::initialized, "Initial state", "arrow.clockwise"},
    {CameraEventPhase::started, "Event starts", "play.circle"},
    {CameraEventPhase::updated, "Event updates", "arrow.triangle.2.circlepath"},
    {CameraEventPhase::ended, "Event ends", "stop.circle"},
    {CameraEventPhase::occurred, "Event occurs", "sparkle"},
    {CameraEventPhase::deleted, "State removed", "minus.circle"},
};

const PhaseRow& row(CameraEventPhase phase)
{
    for (const PhaseRow& entry : kPhases) {
        if (entry.phase == phase)
            return entry;
    }
    return kPhases[0];
}

// The number a whole text denotes in the C locale, when it is finite.
std::optional<double> cLocaleNumber(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return std::nullopt;
    double number = 0;
    const char* end = bytes.constData() + bytes.size();
    const auto [last, error] = std::from_chars(bytes.constData(), end, number);
    // from_chars reads "nan" and "inf" and reports "1e999" as out of range: none can be stored.
    if (error != std::errc() || last != end || !std::isfinite(number))
        return std::nullopt;
    return number;
}

} // namespace

QString phaseTitle(CameraEventPhase phase)
{
    return QString::fromLatin1(row(phase).title);
}

QString phaseSymbol(CameraEventPhase phase)
{
    return QString::fromLatin1(row(phase).symbol);
}

QStringList sortedUnique(QStringList texts)
{
    std::stable_sort(texts.begin(), texts.end(), [](const QString& a, const QString& b) {
        return nimbra::compareCodePoints(a.normalized(QString::NormalizationForm_C),
                                         b.normalized(QString::NormalizationForm_C)) < 0;
    });
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    return texts;
}

QString comparisonLabel(CameraEventComparison comparison)
{
    switch (comparison) {
    case CameraEventComparison::equals:
        return QStringLiteral("Equals");
    case CameraEventComparison::notEquals:
        return QStringLiteral("Does not equal");
    case CameraEventComparison::exists:
        return QStringLiteral("Is present");
    case CameraEventComparison::greaterThan:
        return QStringLiteral("Greater than");
    case CameraEventComparison::lessThan:
        return QStringLiteral("Less than");
    case CameraEventComparison::contains:
        return QStringLiteral("Contains");
    }
    return {};
}

QString rawValue(ConditionValueType type)
{
    switch (type) {
    case ConditionValueType::text:
        return QStringLiteral("Text");
    case ConditionValueType::boolean:
        return QStringLiteral("Boolean");
    case ConditionValueType::number:
        return QStringLiteral("Number");
    case ConditionValueType::null:
        return QStringLiteral("Null");
    }
    return {};
}

std::optional<ConditionValueType> conditionValueTypeFromRawValue(QStringView text)
{
    for (const ConditionValueType type : kAllConditionValueTypes) {
        if (rawValue(type) == text)
            return type;
    }
    return std::nullopt;
}

ConditionValueType valueType(const EventValue& value)
{
    switch (value.kind()) {
    case EventValue::Kind::boolean:
        return ConditionValueType::boolean;
    case EventValue::Kind::number:
        return ConditionValueType::number;
    case EventValue::Kind::null:
        return ConditionValueType::null;
    case EventValue::Kind::string:
    case EventValue::Kind::array:
    case EventValue::Kind::object:
        break;
    }
    return ConditionValueType::text;
}

EventValue convertedValue(const EventValue& value, ConditionValueType type)
{
    const std::optional<QString> text = value.stringValue();
    switch (type) {
    case ConditionValueType::boolean:
        return EventValue(true);
    case ConditionValueType::number:
        return EventValue(text ? cLocaleNumber(*text).value_or(0.0) : 0.0);
    case ConditionValueType::null:
        return EventValue(nullptr);
    case ConditionValueType::text:
        break;
    }
    return EventValue(text.value_or(QString()));
}

std::optional<double> finiteNumber(const QString& text, const QLocale& locale)
{
    bool ok = false;
    const double number = locale.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

QString valueText(const EventValue& value)
{
    return value.stringValue().value_or(value.jsonString());
}

QString fieldPathTitle(const QString& path)
{
    static const struct {
        const char* dotted;
        const char* pointer;
        const char* title;
    } known[]{
        {"event.payload.plate.text", "/event/payload/plate/text", "License plate"},
        {"event.payload.active", "/event/payload/active", "Active state"},
        {"camera.name", "/camera/name", "Camera name"},
        {"event.phase", "/event/phase", "Event timing"},
    };
    for (const auto& entry : known) {
        if (path == QLatin1String(entry.dotted) || path == QLatin1String(entry.pointer))
            return QString::fromLatin1(entry.title);
    }
    QString title = path;
    title.remove(QStringLiteral("event.payload."));
    title.remove(QStringLiteral("/event/payload/"));
    return title;
}

QStringList fieldPathOptions(const QStringList& fieldPaths, const QString& currentPath)
{
    QStringList options = fieldPaths;
    options.append(currentPath);
    return sortedUnique(options);
}

CameraEventCondition newCondition()
{
    return CameraEventCondition(QStringLiteral("event.payload.active"), CameraEventComparison::equals, EventValue(true));
}

QString cardSymbol(const std::optional<CameraActionDefinition>& action)
{
    return action ? actionKindSymbol(action->kind) : QStringLiteral("exclamationmark.triangle");
}

QString cardSubtitle(const std::optional<CameraActionDefinition>& action)
{
    return action ? title(action->kind) : QStringLiteral("Choose a replacement from your library.");
}

QString cardTitle(const std::optional<CameraActionDefinition>& action)
{
    return action ? TypedName::display(action->name) : QStringLiteral("Unavailable action");
}

QStringList unavailableDeviceIDs(const CameraActionAssignment& assignment, const QList<CameraActionDevice>& devices)
{
    QStringList missing;
    for (const QString& id : assignment.deviceIDs) {
        if (std::none_of(devices.cbegin(), devices.cend(), [&](const auto& device) { return device.id == id; }))
            missing.append(id);
    }
    return missing;
}

QString deviceSummary(const CameraActionAssignment& assignment, const QList<CameraActionDevice>& devices)
{
    if (assignment.deviceIDs.isEmpty())
        return QStringLiteral("Any running device");
    if (assignment.deviceIDs.size() == 1) {
        for (const CameraActionDevice& device : devices) {
            if (device.id == assignment.deviceIDs.first())
                return device.name;
        }
        return QStringLiteral("One saved device");
    }
    return QString::number(assignment.deviceIDs.size()) + QStringLiteral(" selected devices");
}

std::int64_t effectiveTimeout(const CameraActionAssignment& assignment,
                              const std::optional<CameraActionDefinition>& action)
{
    if (assignment.repeatTimeoutOverride)
        return *assignment.repeatTimeoutOverride;
    return action ? action->repeatTimeoutSeconds : 0;
}

QString timeoutSummary(const CameraActionAssignment& assignment, const std::optional<CameraActionDefinition>& action)
{
    if (!assignment.enabled)
        return QStringLiteral("Paused for this automation");
    const std::int64_t timeout = effectiveTimeout(assignment, action);
    if (timeout == 0)
        return QStringLiteral("Runs for each matching event");
    return QStringLiteral("Wait ") + CameraActionTimeout::description(timeout) + QStringLiteral(" before repeating");
}

CameraActionAssignment togglingDevice(CameraActionAssignment assignment, const QString& deviceID)
{
    if (assignment.deviceIDs.contains(deviceID))
        assignment.deviceIDs.removeAll(deviceID);
    else
        assignment.deviceIDs.append(deviceID);
    return assignment;
}

CameraActionAssignment withCustomTimeout(CameraActionAssignment assignment, bool on,
                                         const std::optional<CameraActionDefinition>& action)
{
    if (on)
        assignment.repeatTimeoutOverride = action ? action->repeatTimeoutSeconds : 0;
    else
        assignment.repeatTimeoutOverride.reset();
    return assignment;
}

QString deviceChipTitle(const CameraActionDevice& device)
{
    return device.isCurrent ? device.name + QStringLiteral(" \u00B7 this device") : device.name;
}

} // namespace orlentis::RuleEditorTexts
