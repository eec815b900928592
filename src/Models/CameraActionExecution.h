#pragma once

#include "Models/CameraActionDefinition.h"
#include "Models/CameraEvent.h"
#include "NimbraCore/Date.h"
#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace orlentis {

// The history entry of one delivery of an action for one event, through one assignment, on one
// device. It copies the action's identity, name and revision when made, so later edits of the
// action leave it as it was.
struct CameraActionExecution {
    enum class Status { queued, running, succeeded, failed, suppressed, cancelled };

    QUuid id;
    QUuid assignmentID;
    QUuid actionID;
    QString actionName;
    std::int64_t actionRevision = 1;
    QUuid eventID;
    QUuid cameraID;
    QString deviceID;
    Status status = Status::queued;
    QString message;
    QStringList outputURLs;
    nimbra::Date createdAt;
    nimbra::Date updatedAt;

    CameraActionExecution() = default;
    // A fresh random identifier, no outputs, both dates `now`.
    CameraActionExecution(QUuid assignmentID, const CameraActionDefinition& action, const CameraEvent& event,
                          QString deviceID, Status status, QString message, nimbra::Date now = nimbra::Date::now());

    QJsonObject toJson() const;
    // Strict: every one of the thirteen keys is required, none may be null.
    static nimbra::json::Decoded<CameraActionExecution> fromJson(const QJsonObject& object);

    bool operator==(const CameraActionExecution&) const = default;
};

QString rawValue(CameraActionExecution::Status status);
std::optional<CameraActionExecution::Status> cameraActionExecutionStatusFromRawValue(QStringView text);

} // namespace orlentis
