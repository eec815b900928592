#include "OrlentisAutomation/AutomationSummaries.h"

#include "OrlentisAutomation/AutomationTexts.h"

#include "CameraSupport/TypedName.h"
#include "Models/LocalizedFormatting.h"

#include <algorithm>
#include <cmath>

namespace orlentis::automation {

namespace {

// Case folds, nothing else: "cafe" does not find "Café", and the text is taken as typed.
bool nameMatches(const QString& name, const QString& search)
{
    return name.contains(search, Qt::CaseInsensitive);
}

} // namespace

QString cameraName(const QList<CameraRecord>& cameras, const QUuid& cameraID)
{
    for (const CameraRecord& camera : cameras) {
        if (camera.id == cameraID)
            return TypedName::display(camera.name);
    }
    return QStringLiteral("Removed camera");
}

QString deviceName(const QList<CameraActionDevice>& devices, const QString& deviceID)
{
    for (const CameraActionDevice& device : devices) {
        if (device.id == deviceID)
            return device.name;
    }
    return QStringLiteral("Unavailable device");
}

bool hasCamera(const CameraEventRule& rule, const QList<CameraRecord>& cameras)
{
    return std::any_of(cameras.cbegin(), cameras.cend(), [&](const CameraRecord& camera) { return camera.id == rule.cameraID; });
}

QString enabledCountText(const QList<CameraEventRule>& rules, const QList<CameraRecord>& cameras)
{
    const auto enabled = std::count_if(rules.cbegin(), rules.cend(),
                                       [&](const auto& rule) { return rule.enabled && hasCamera(rule, cameras); });
    return QString::number(enabled) + QStringLiteral(" enabled");
}

QString monitoredCountText(const QSet<QUuid>& monitoredCameraIDs)
{
    return countText(monitoredCameraIDs.size(), QStringLiteral("camera")) + QStringLiteral(" monitored");
}

AutomationCardSummary automationCard(const CameraEventRule& rule, const QList<CameraActionAssignment>& assignments,
                                     const QList<CameraActionDefinition>& actions,
                                     const QList<LearnedCameraEventType>& learnedTypes,
                                     const QList<CameraRecord>& cameras)
{
    AutomationCardSummary card;
    for (const CameraActionAssignment& assignment : assignments) {
        if (assignment.ruleID != rule.id)
            continue;
        const auto action = std::find_if(actions.cbegin(), actions.cend(),
                                         [&](const auto& candidate) { return candidate.id == assignment.actionID; });
        if (action != actions.cend())
            card.actions.append(*action);
    }
    const auto learned = std::find_if(learnedTypes.cbegin(), learnedTypes.cend(), [&](const auto& type) {
        return type.cameraID == rule.cameraID && type.descriptor.id == rule.typeID;
    });
    const bool hasLearned = learned != learnedTypes.cend();
    const QString name = TypedName::display(rule.name);
    const QString eventText = hasLearned ? learned->descriptor.title : name;
    card.title = hasLearned && learned->descriptor.title == rule.name ? eventDisplayName(name) : name;
    card.cameraName = cameraName(cameras, rule.cameraID);
    card.cameraRemoved = !hasCamera(rule, cameras);
    card.caption = eventDisplayName(eventText);
    if (!rule.conditions.empty())
        card.caption += QStringLiteral(" \u00B7 ") + countText(qsizetype(rule.conditions.size()), QStringLiteral("filter"));
    card.symbol = eventSymbolName(eventText);
    return card;
}

QList<CameraActionExecution> recentRuns(const QList<CameraActionExecution>& history)
{
    return history.mid(0, kRecentRunCount);
}

QList<CameraActionExecution> historyRowOrder(QList<CameraActionExecution> history)
{
    std::stable_sort(history.begin(), history.end(), [](const auto& a, const auto& b) {
        return a.createdAt.secondsSinceReferenceDate() > b.createdAt.secondsSinceReferenceDate();
    });
    return history;
}

bool rowShowsMessage(const CameraActionExecution& execution)
{
    using Status = CameraActionExecution::Status;
    return (execution.status == Status::failed || execution.status == Status::suppressed) &&
           !execution.message.isEmpty();
}

QString relativeTimeText(nimbra::Date date, nimbra::Date now)
{
    const double elapsed = now.secondsSince(date);
    // A run stamped slightly ahead of this clock (another device's) reads as just now.
    const auto seconds = std::isfinite(elapsed) ? std::int64_t(std::max(0.0, std::floor(elapsed))) : 0;
    if (seconds < 1)
        return QStringLiteral("now");
    struct Unit {
        std::int64_t seconds;
        const char* word;
    };
    static constexpr Unit kUnits[]{{86'400, "day"}, {3'600, "hour"}, {60, "minute"}, {1, "second"}};
    for (const Unit& unit : kUnits) {
        if (seconds >= unit.seconds)
            return countText(seconds / unit.seconds, QString::fromLatin1(unit.word)) + QStringLiteral(" ago");
    }
    return QStringLiteral("now");
}

QString runDateText(nimbra::Date date)
{
    return localizedDateTimeText(date, DateTimeStyle::dateTime);
}

QList<CameraActionDefinition> filteredActions(const QList<CameraActionDefinition>& actions, const QString& search)
{
    if (search.isEmpty())
        return actions;
    QList<CameraActionDefinition> kept;
    for (const CameraActionDefinition& action : actions) {
        if (nameMatches(action.name, search))
            kept.append(action);
    }
    return kept;
}

qsizetype useCount(const QList<CameraActionAssignment>& assignments, const QUuid& actionID)
{
    return std::count_if(assignments.cbegin(), assignments.cend(),
                         [&](const auto& assignment) { return assignment.actionID == actionID; });
}

QList<CameraRecord> filteredCameras(const QList<CameraRecord>& cameras, const QString& search)
{
    QList<CameraRecord> kept;
    for (const CameraRecord& camera : cameras) {
        if (search.isEmpty() || nameMatches(camera.name, search))
            kept.append(camera);
    }
    std::stable_sort(kept.begin(), kept.end(), &CameraRecord::alphabeticalOrder);
    return kept;
}

qsizetype observedCount(const QList<LearnedCameraEventType>& learnedTypes, const QUuid& cameraID)
{
    return std::count_if(learnedTypes.cbegin(), learnedTypes.cend(),
                         [&](const auto& type) { return type.cameraID == cameraID && type.count > 0; });
}

QString kindSampleName(CameraActionKind kind)
{
    return title(kind);
}

} // namespace orlentis::automation
