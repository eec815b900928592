#pragma once

#include "Models/CameraActionAssignment.h"
#include "Models/CameraActionDefinition.h"
#include "Models/CameraActionExecution.h"
#include "Models/CameraEvent.h"
#include "Models/CameraEventRule.h"
#include "Models/CameraRecord.h"
#include "Models/LearnedCameraEventType.h"
#include "NimbraCore/Date.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace orlentis {

// What a camera's events pages show: its event types, rules and runs, one type's detail and one
// sample's fields. Pure functions of the catalog's lists as they are published.
namespace automation {

inline constexpr qsizetype kCameraRecentRunCount = 5;
// A value text longer than this is cut before layout: arrays and the raw text can be long.
inline constexpr qsizetype kFieldValueTextLimit = 4096;

// Whether the camera's connection delivers events (ONVIF, UniFi Protect, Rhombus).
bool hasEventStream(CameraConnectionKind kind);

// The camera's learned types, by display name in the locale's standard order; equal names keep
// catalog order.
QList<LearnedCameraEventType> cameraEventTypes(const QList<LearnedCameraEventType>& learnedTypes, const QUuid& cameraID);
// The camera's rules in catalog order.
QList<CameraEventRule> cameraRules(const QList<CameraEventRule>& rules, const QUuid& cameraID);
// The camera's first five runs of the newest-first history.
QList<CameraActionExecution> cameraHistory(const QList<CameraActionExecution>& history, const QUuid& cameraID);
// The latest `lastSeen` of the types, whatever their counts.
std::optional<nimbra::Date> lastMessageDate(const QList<LearnedCameraEventType>& types);

// The type's display name when the rule still carries the learned type's title, else its name.
QString ruleTitle(const CameraEventRule& rule, const QList<LearnedCameraEventType>& cameraTypes);
// The names of the rule's assigned actions joined by " · ", or "No actions assigned".
QString ruleActionsText(const CameraEventRule& rule, const QList<CameraActionAssignment>& assignments,
                        const QList<CameraActionDefinition>& actions);
// "Delete NAME and its action assignments? The reusable actions will remain available."
QString ruleDeletionMessage(const QString& title);

// "Observed · N" and "All events · N": counts of the whole list, never of the search.
QString observedChipText(const QList<LearnedCameraEventType>& cameraTypes);
QString allEventsChipText(const QList<LearnedCameraEventType>& cameraTypes);
// The rows the list shows: observed ones unless `showAll`, narrowed by display name or title.
QList<LearnedCameraEventType> visibleEventTypes(const QList<LearnedCameraEventType>& cameraTypes, bool showAll,
                                                const QString& search);
// "12 messages received"; "Available from the camera" for a type never received.
QString eventTypeMessageLine(std::int64_t count);
// "1 message received", "0 messages received".
QString messagesReceivedText(std::int64_t count);

// Whether another of the camera's types has the same display name: views then show the type's
// title beside the name, so the two read apart.
bool sharesDisplayName(const LearnedCameraEventType& type, const QList<LearnedCameraEventType>& cameraTypes);
// The first learned type of the camera with this identifier.
std::optional<LearnedCameraEventType> learnedType(const QList<LearnedCameraEventType>& learnedTypes,
                                                  const QUuid& cameraID, const QString& typeID);
// The camera's rules on this type, in catalog order, disabled ones included.
QList<CameraEventRule> connectedRules(const QList<CameraEventRule>& rules, const QUuid& cameraID, const QString& typeID);
// A fresh rule for the type named by its display name; not saved.
CameraEventRule connectRule(const QUuid& cameraID, const LearnedCameraEventType& type);
// "Initial state", "Detection started", …
QString phaseTitle(CameraEventPhase phase);
// The recognised licence plate of a sample ("plate.text" as text), if any.
std::optional<QString> plateText(const CameraEvent& event);
// "ONVIF", "UniFi Protect", "Rhombus".
QString providerName(CameraEventProvider provider);
// The descriptor's field names in code-point order.
QStringList protocolKeys(const EventTypeDescriptor& descriptor);

// One addressable field of a sample: its path and its value as compact JSON.
struct SampleField {
    QString path;
    QString value;
    bool operator==(const SampleField&) const = default;
};
// The fields of the event's context with the given camera name, in path order (at most 512).
QList<SampleField> sampleFields(const CameraEvent& event, const QString& cameraName);
// Whether a field shows for the search: its path contains the text as typed, case folded.
bool sampleFieldMatches(const SampleField& field, const QString& search);

// "Jun 5, 2026, 3:04 PM" (abbreviated date, short time) and "6/5/2026, 3:04 PM" (numeric date).
QString abbreviatedDateText(nimbra::Date date);
QString numericDateText(nimbra::Date date);
// The time since `date` without "ago": "5 minutes", "0 seconds".
QString elapsedText(nimbra::Date date, nimbra::Date now);

} // namespace automation

} // namespace orlentis
