#include "OrlentisAutomation/CameraEventsPresentation.h"

#include "OrlentisAutomation/AutomationSummaries.h"
#include "OrlentisAutomation/AutomationTexts.h"

#include "CameraSupport/TypedName.h"
#include "Models/LocalizedFormatting.h"
#include "Models/LocalizedStandardComparison.h"

#include <algorithm>
#include <cmath>

namespace orlentis::automation {

namespace {

const QString kMiddleDot = QStringLiteral(" \u00B7 ");

// Case folds only, and takes the text as typed: a search of blanks is not trimmed away.
bool contains(const QString& text, const QString& search)
{
    return text.contains(search, Qt::CaseInsensitive);
}

} // namespace

bool hasEventStream(CameraConnectionKind kind)
{
    switch (kind) {
    case CameraConnectionKind::onvif:
    case CameraConnectionKind::uniFiProtect:
    case CameraConnectionKind::rhombus:
        return true;
    case CameraConnectionKind::rtsp:
    case CameraConnectionKind::attached:
        return false;
    }
    return false;
}

QList<LearnedCameraEventType> cameraEventTypes(const QList<LearnedCameraEventType>& learnedTypes, const QUuid& cameraID)
{
    struct Entry {
        QString name;
        const LearnedCameraEventType* type;
    };
    std::vector<Entry> entries;
    for (const auto& type : learnedTypes) {
        if (type.cameraID == cameraID)
            entries.push_back({eventDisplayName(type.descriptor.title), &type});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return localizedStandardCompare(a.name, b.name) < 0; });
    QList<LearnedCameraEventType> sorted;
    sorted.reserve(qsizetype(entries.size()));
    for (const auto& entry : entries)
        sorted.append(*entry.type);
    return sorted;
}

QList<CameraEventRule> cameraRules(const QList<CameraEventRule>& rules, const QUuid& cameraID)
{
    QList<CameraEventRule> kept;
    for (const auto& rule : rules) {
        if (rule.cameraID == cameraID)
            kept.append(rule);
    }
    return kept;
}

QList<CameraActionExecution> cameraHistory(const QList<CameraActionExecution>& history, const QUuid& cameraID)
{
    QList<CameraActionExecution> kept;
    for (const auto& execution : history) {
        if (kept.size() == kCameraRecentRunCount)
            break;
        if (execution.cameraID == cameraID)
            kept.append(execution);
    }
    return kept;
}

std::optional<nimbra::Date> lastMessageDate(const QList<LearnedCameraEventType>& types)
{
    std::optional<nimbra::Date> latest;
    for (const auto& type : types) {
        if (type.lastSeen && (!latest || latest->secondsSince(*type.lastSeen) < 0))
            latest = type.lastSeen;
    }
    return latest;
}

QString ruleTitle(const CameraEventRule& rule, const QList<LearnedCameraEventType>& cameraTypes)
{
    const auto type = std::find_if(cameraTypes.cbegin(), cameraTypes.cend(),
                                   [&](const auto& candidate) { return candidate.descriptor.id == rule.typeID; });
    const QString name = TypedName::display(rule.name);
    if (type != cameraTypes.cend() && type->descriptor.title == rule.name)
        return eventDisplayName(name);
    return name;
}

QString ruleActionsText(const CameraEventRule& rule, const QList<CameraActionAssignment>& assignments,
                        const QList<CameraActionDefinition>& actions)
{
    QStringList names;
    for (const auto& assignment : assignments) {
        if (assignment.ruleID != rule.id)
            continue;
        const auto action = std::find_if(actions.cbegin(), actions.cend(),
                                         [&](const auto& candidate) { return candidate.id == assignment.actionID; });
        if (action != actions.cend())
            names.append(TypedName::display(action->name));
    }
    return names.isEmpty() ? QStringLiteral("No actions assigned") : names.join(kMiddleDot);
}

QString ruleDeletionMessage(const QString& title)
{
    return QStringLiteral("Delete ") + title +
           QStringLiteral(" and its action assignments? The reusable actions will remain available.");
}

QString observedChipText(const QList<LearnedCameraEventType>& cameraTypes)
{
    const auto observed =
        std::count_if(cameraTypes.cbegin(), cameraTypes.cend(), [](const auto& type) { return type.count > 0; });
    return QStringLiteral("Observed") + kMiddleDot + QString::number(observed);
}

QString allEventsChipText(const QList<LearnedCameraEventType>& cameraTypes)
{
    return QStringLiteral("All events") + kMiddleDot + QString::number(cameraTypes.size());
}

QList<LearnedCameraEventType> visibleEventTypes(const QList<LearnedCameraEventType>& cameraTypes, bool showAll,
                                                const QString& search)
{
    QList<LearnedCameraEventType> kept;
    for (const auto& type : cameraTypes) {
        if (!showAll && type.count <= 0)
            continue;
        if (!search.isEmpty() && !contains(eventDisplayName(type.descriptor.title), search) &&
            !contains(type.descriptor.title, search))
            continue;
        kept.append(type);
    }
    return kept;
}

QString messagesReceivedText(std::int64_t count)
{
    return countText(count, QStringLiteral("message")) + QStringLiteral(" received");
}

QString eventTypeMessageLine(std::int64_t count)
{
    return count == 0 ? QStringLiteral("Available from the camera") : messagesReceivedText(count);
}

bool sharesDisplayName(const LearnedCameraEventType& type, const QList<LearnedCameraEventType>& cameraTypes)
{
    const QString name = eventDisplayName(type.descriptor.title);
    return std::any_of(cameraTypes.cbegin(), cameraTypes.cend(), [&](const LearnedCameraEventType& other) {
        return other.cameraID == type.cameraID && other.descriptor.id != type.descriptor.id
               && eventDisplayName(other.descriptor.title) == name;
    });
}

std::optional<LearnedCameraEventType> learnedType(const QList<LearnedCameraEventType>& learnedTypes,
                                                  const QUuid& cameraID, const QString& typeID)
{
    for (const auto& type : learnedTypes) {
        if (type.cameraID == cameraID && type.descriptor.id == typeID)
            return type;
    }
    return std::nullopt;
}

QList<CameraEventRule> connectedRules(const QList<CameraEventRule>& rules, const QUuid& cameraID, const QString& typeID)
{
    QList<CameraEventRule> kept;
    for (const auto& rule : rules) {
        if (rule.cameraID == cameraID && rule.typeID == typeID)
            kept.append(rule);
    }
    return kept;
}

CameraEventRule connectRule(const QUuid& cameraID, const LearnedCameraEventType& type)
{
    return CameraEventRule(QUuid::createUuid(), cameraID, type.descriptor.id, eventDisplayName(type.descriptor.title));
}

QString phaseTitle(CameraEventPhase phase)
{
    switch (phase) {
    case CameraEventPhase::initialized:
        return QStringLiteral("Initial state");
    case CameraEventPhase::started:
        return QStringLiteral("Detection started");
    case CameraEventPhase::updated:
        return QStringLiteral("State changed");
    case CameraEventPhase::ended:
        return QStringLiteral("Detection ended");
    case CameraEventPhase::occurred:
        return QStringLiteral("Event detected");
    case CameraEventPhase::deleted:
        return QStringLiteral("Property removed");
    }
    return {};
}

std::optional<QString> plateText(const CameraEvent& event)
{
    const auto plate = event.payload.value(QStringLiteral("plate.text"));
    return plate ? plate->stringValue() : std::nullopt;
}

QString providerName(CameraEventProvider provider)
{
    switch (provider) {
    case CameraEventProvider::onvif:
        return QStringLiteral("ONVIF");
    case CameraEventProvider::uniFiProtect:
        return QStringLiteral("UniFi Protect");
    case CameraEventProvider::rhombus:
        return QStringLiteral("Rhombus");
    }
    return {};
}

QStringList protocolKeys(const EventTypeDescriptor& descriptor)
{
    // std::map keeps QString's own order: UTF-16 code units, upper case before lower case.
    QStringList keys;
    for (const auto& [key, type] : descriptor.fieldTypes)
        keys.append(key);
    return keys;
}

QList<SampleField> sampleFields(const CameraEvent& event, const QString& cameraName)
{
    const EventValue context = event.context(cameraName);
    QList<SampleField> fields;
    for (const QString& path : context.fieldPaths()) {
        const auto value = context.value(path);
        QString text = value ? value->jsonString() : QStringLiteral("null");
        if (text.size() > kFieldValueTextLimit)
            text = text.left(kFieldValueTextLimit) + QStringLiteral("\u2026");
        fields.append({path, text});
    }
    return fields;
}

bool sampleFieldMatches(const SampleField& field, const QString& search)
{
    return search.isEmpty() || contains(field.path, search);
}

QString abbreviatedDateText(nimbra::Date date)
{
    return runDateText(date);
}

QString numericDateText(nimbra::Date date)
{
    return localizedDateTimeText(date, DateTimeStyle::numericDateTime);
}

QString elapsedText(nimbra::Date date, nimbra::Date now)
{
    const double elapsed = now.secondsSince(date);
    const auto seconds = std::isfinite(elapsed) ? std::int64_t(std::max(0.0, std::floor(elapsed))) : 0;
    struct Unit {
        std::int64_t seconds;
        const char* word;
    };
    static constexpr Unit kUnits[]{{86'400, "day"}, {3'600, "hour"}, {60, "minute"}};
    for (const Unit& unit : kUnits) {
        if (seconds >= unit.seconds)
            return countText(seconds / unit.seconds, QString::fromLatin1(unit.word));
    }
    return countText(seconds, QStringLiteral("second"));
}

} // namespace orlentis::automation
