#pragma once

#include "Models/CameraActionExecution.h"
#include "Models/LearnedCameraEventType.h"
#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QList>

namespace orlentis {

// What this device observed of a Space's automation (local tier): the learned event types and
// the history of action executions, newest first.
struct CameraAutomationObservations {
    QList<LearnedCameraEventType> learnedTypes;
    QList<CameraActionExecution> history;

    // Both members always written; a learned type that cannot be written makes the store refuse
    // the whole value.
    QJsonObject toJson() const;
    // A missing or null member is empty; a member of the wrong form fails the whole record.
    static nimbra::json::Decoded<CameraAutomationObservations> fromJson(const QJsonObject& object);

    bool operator==(const CameraAutomationObservations&) const = default;
};

} // namespace orlentis
