#include "Models/CameraActionExecution.h"

#include "NimbraCore/JsonFieldReader.h"

#include <array>

namespace orlentis {

namespace {

constexpr std::array kStatusTexts{u"queued", u"running", u"succeeded", u"failed", u"suppressed", u"cancelled"};

} // namespace

QString rawValue(CameraActionExecution::Status status)
{
    return QString::fromUtf16(kStatusTexts[size_t(status)]);
}

std::optional<CameraActionExecution::Status> cameraActionExecutionStatusFromRawValue(QStringView text)
{
    for (size_t i = 0; i < kStatusTexts.size(); ++i)
        if (text == QStringView(kStatusTexts[i]))
            return CameraActionExecution::Status(i);
    return std::nullopt;
}

CameraActionExecution::CameraActionExecution(QUuid assignmentID, const CameraActionDefinition& action,
                                             const CameraEvent& event, QString deviceID, Status status,
                                             QString message, nimbra::Date now)
    : id(QUuid::createUuid())
    , assignmentID(assignmentID)
    , actionID(action.id)
    , actionName(action.name)
    , actionRevision(action.revision)
    , eventID(event.id)
    , cameraID(event.cameraID)
    , deviceID(std::move(deviceID))
    , status(status)
    , message(std::move(message))
    , createdAt(now)
    , updatedAt(now)
{
}

QJsonObject CameraActionExecution::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), nimbra::json::uuidValue(id)},
                       {QStringLiteral("assignmentID"), nimbra::json::uuidValue(assignmentID)},
                       {QStringLiteral("actionID"), nimbra::json::uuidValue(actionID)},
                       {QStringLiteral("actionName"), actionName},
                       {QStringLiteral("actionRevision"), qint64(actionRevision)},
                       {QStringLiteral("eventID"), nimbra::json::uuidValue(eventID)},
                       {QStringLiteral("cameraID"), nimbra::json::uuidValue(cameraID)},
                       {QStringLiteral("deviceID"), deviceID},
                       {QStringLiteral("status"), rawValue(status)},
                       {QStringLiteral("message"), message},
                       {QStringLiteral("outputURLs"), QJsonArray::fromStringList(outputURLs)},
                       {QStringLiteral("createdAt"), nimbra::json::dateValue(createdAt)},
                       {QStringLiteral("updatedAt"), nimbra::json::dateValue(updatedAt)}};
}

nimbra::json::Decoded<CameraActionExecution> CameraActionExecution::fromJson(const QJsonObject& object)
{
    CameraActionExecution execution;
    nimbra::json::FieldReader reader(object);
    reader.required(u"id", execution.id);
    reader.required(u"assignmentID", execution.assignmentID);
    reader.required(u"actionID", execution.actionID);
    reader.required(u"actionName", execution.actionName);
    reader.required(u"actionRevision", execution.actionRevision);
    reader.required(u"eventID", execution.eventID);
    reader.required(u"cameraID", execution.cameraID);
    reader.required(u"deviceID", execution.deviceID);
    reader.required(u"status", execution.status, cameraActionExecutionStatusFromRawValue);
    reader.required(u"message", execution.message);
    reader.required(u"outputURLs", execution.outputURLs);
    reader.required(u"createdAt", execution.createdAt);
    reader.required(u"updatedAt", execution.updatedAt);
    return reader.finish(std::move(execution));
}

} // namespace orlentis
