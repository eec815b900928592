#pragma once

#include "Models/CameraActionAssignment.h"
#include "Models/CameraActionDefinition.h"
#include "Models/CameraActionDevice.h"
#include "Models/CameraActionExecution.h"
#include "Models/CameraEventRule.h"
#include "Models/CameraRecord.h"
#include "Models/LearnedCameraEventType.h"
#include "NimbraCore/Date.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace orlentis {

// What the sections of the automation workspace show, computed from the catalog's lists as they
// are published. Pure functions of their arguments.
namespace automation {

inline constexpr qsizetype kRecentRunCount = 5;

// The name of the camera with this identifier, else "Removed camera".
QString cameraName(const QList<CameraRecord>& cameras, const QUuid& cameraID);
// The name of the device with this identifier, else "Unavailable device".
QString deviceName(const QList<CameraActionDevice>& devices, const QString& deviceID);

// Whether the rule's camera is still in the library: a rule whose camera left it runs no more.
bool hasCamera(const CameraEventRule& rule, const QList<CameraRecord>& cameras);
// "N enabled": the same wording for every number. Rules whose camera left the library are not counted.
QString enabledCountText(const QList<CameraEventRule>& rules, const QList<CameraRecord>& cameras);
// "1 camera monitored", "3 cameras monitored"; removed cameras still count.
QString monitoredCountText(const QSet<QUuid>& monitoredCameraIDs);

// One automation card of the overview.
struct AutomationCardSummary {
    QString cameraName;
    // The rule's camera left the library: the rule can no longer be edited, only deleted, and it
    // shows as not running.
    bool cameraRemoved = false;
    QString title;
    QString caption;
    QString symbol;
    // In assignment order; an action assigned twice is listed twice.
    QList<CameraActionDefinition> actions;
};
AutomationCardSummary automationCard(const CameraEventRule& rule, const QList<CameraActionAssignment>& assignments,
                                     const QList<CameraActionDefinition>& actions,
                                     const QList<LearnedCameraEventType>& learnedTypes,
                                     const QList<CameraRecord>& cameras);

// The first five runs in the catalog's order.
QList<CameraActionExecution> recentRuns(const QList<CameraActionExecution>& history);
// The rows' order: latest creation first, equal times in the given order.
QList<CameraActionExecution> historyRowOrder(QList<CameraActionExecution> history);
// Whether a row shows the run's message (only a failed or skipped run's, when it has one).
bool rowShowsMessage(const CameraActionExecution& execution);
// The relative time of a row: "now", "12 seconds ago", "1 minute ago", ..., "3 days ago".
QString relativeTimeText(nimbra::Date date, nimbra::Date now);
// A run's creation time in the abbreviated date and short time of the user's locale.
QString runDateText(nimbra::Date date);

// The actions whose name contains `search` (case folded, untrimmed), in catalog order.
QList<CameraActionDefinition> filteredActions(const QList<CameraActionDefinition>& actions, const QString& search);
// The number of assignments of an action, over every rule.
qsizetype useCount(const QList<CameraActionAssignment>& assignments, const QUuid& actionID);

// The cameras whose name contains `search`, in the library's alphabetical order.
QList<CameraRecord> filteredCameras(const QList<CameraRecord>& cameras, const QString& search);
// The number of event types a camera has delivered at least once.
qsizetype observedCount(const QList<LearnedCameraEventType>& learnedTypes, const QUuid& cameraID);

// The sample name of each action kind's card in an empty library.
QString kindSampleName(CameraActionKind kind);

} // namespace automation

} // namespace orlentis
