#pragma once

#include "Models/CameraActionAssignment.h"
#include "Models/CameraActionDefinition.h"
#include "Models/CameraEventRule.h"
#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QUuid>

namespace orlentis {

// The automation of a Space that travels with its configuration (shared tier): actions, rules,
// assignments, the monitored cameras and the cameras that also take device-wide events.
struct CameraAutomationConfiguration {
    QList<CameraActionDefinition> actions;
    QList<CameraEventRule> rules;
    QList<CameraActionAssignment> assignments;
    QSet<QUuid> monitoredCameraIDs;
    QSet<QUuid> deviceWideCameraIDs;

    // Every member always written. A record that cannot be written (a value that is not finite)
    // makes the store refuse the whole value rather than store a part of it.
    QJsonObject toJson() const;
    // A missing or null member is empty; a member of the wrong form fails the whole record.
    static nimbra::json::Decoded<CameraAutomationConfiguration> fromJson(const QJsonObject& object);

    bool operator==(const CameraAutomationConfiguration&) const = default;
};

} // namespace orlentis
