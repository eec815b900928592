#pragma once

#include "Models/CameraActionDefinition.h"
#include "Models/CameraEvent.h"
#include "NimbraCore/Date.h"
#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace orlentis {

// One event behind an automatic capture, as its capture list names it.
struct EventCaptureReference {
    QUuid eventID;
    QUuid actionID;
    QUuid cameraID;
    std::optional<QString> occurrenceID;
    nimbra::Date receivedAt;

    static EventCaptureReference make(const CameraEvent& event, const CameraActionDefinition& action);

    // "eventID", "actionID", "cameraID" (upper-case UUID text), "occurrenceID" (left out when
    // there is none) and "receivedAt" (seconds since 2001).
    QJsonObject toJson() const;
    // Exactly those keys: another key or a wrong type is refused.
    static nimbra::json::Decoded<EventCaptureReference> fromJson(const QJsonObject& object);

    bool operator==(const EventCaptureReference&) const = default;
};

} // namespace orlentis
