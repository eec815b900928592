#include "CameraEvents/EventCaptureReference.h"

#include "NimbraCore/JsonFieldReader.h"

#include <QSet>

namespace orlentis {

namespace {

const QString kEventID = QStringLiteral("eventID");
const QString kActionID = QStringLiteral("actionID");
const QString kCameraID = QStringLiteral("cameraID");
const QString kOccurrenceID = QStringLiteral("occurrenceID");
const QString kReceivedAt = QStringLiteral("receivedAt");

} // namespace

EventCaptureReference EventCaptureReference::make(const CameraEvent& event, const CameraActionDefinition& action)
{
    return {event.id, action.id, event.cameraID, event.occurrenceID, event.receivedAt};
}

QJsonObject EventCaptureReference::toJson() const
{
    QJsonObject object;
    object.insert(kEventID, nimbra::json::uuidValue(eventID));
    object.insert(kActionID, nimbra::json::uuidValue(actionID));
    object.insert(kCameraID, nimbra::json::uuidValue(cameraID));
    nimbra::json::putOptional(object, kOccurrenceID, occurrenceID);
    object.insert(kReceivedAt, nimbra::json::dateValue(receivedAt));
    return object;
}

nimbra::json::Decoded<EventCaptureReference> EventCaptureReference::fromJson(const QJsonObject& object)
{
    static const QSet<QString> known{kEventID, kActionID, kCameraID, kOccurrenceID, kReceivedAt};
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!known.contains(it.key()))
            return std::unexpected(nimbra::json::invalidValue(it.key()));
    }
    // A null "occurrenceID" is not a form we write.
    if (object.contains(kOccurrenceID) && !object.value(kOccurrenceID).isString())
        return std::unexpected(nimbra::json::wrongType(kOccurrenceID));
    EventCaptureReference reference;
    nimbra::json::FieldReader reader(object);
    reader.required(kEventID, reference.eventID);
    reader.required(kActionID, reference.actionID);
    reader.required(kCameraID, reference.cameraID);
    reader.optional(kOccurrenceID, reference.occurrenceID);
    reader.required(kReceivedAt, reference.receivedAt);
    if (auto error = reader.error())
        return std::unexpected(*error);
    return reference;
}

} // namespace orlentis
