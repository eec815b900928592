#include "Models/CameraActionAssignment.h"

#include "NimbraCore/JsonFieldReader.h"

namespace orlentis {

CameraActionAssignment::CameraActionAssignment(QUuid id, QUuid ruleID, QUuid actionID, nimbra::Date now)
    : id(id)
    , ruleID(ruleID)
    , actionID(actionID)
    , createdAt(now)
    , updatedAt(now)
{
}

QJsonObject CameraActionAssignment::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), nimbra::json::uuidValue(id)},
                       {QStringLiteral("ruleID"), nimbra::json::uuidValue(ruleID)},
                       {QStringLiteral("actionID"), nimbra::json::uuidValue(actionID)},
                       {QStringLiteral("deviceIDs"), QJsonArray::fromStringList(deviceIDs)},
                       {QStringLiteral("enabled"), enabled},
                       {QStringLiteral("createdAt"), nimbra::json::dateValue(createdAt)},
                       {QStringLiteral("updatedAt"), nimbra::json::dateValue(updatedAt)}};
    if (repeatTimeoutOverride)
        object.insert(QStringLiteral("repeatTimeoutOverride"), qint64(*repeatTimeoutOverride));
    return object;
}

nimbra::json::Decoded<CameraActionAssignment> CameraActionAssignment::fromJson(const QJsonObject& object,
                                                                               nimbra::Date decodedAt)
{
    CameraActionAssignment assignment;
    nimbra::json::FieldReader reader(object);
    reader.required(u"id", assignment.id);
    reader.required(u"ruleID", assignment.ruleID);
    reader.required(u"actionID", assignment.actionID);
    reader.defaulted(u"deviceIDs", assignment.deviceIDs);
    reader.optional(u"repeatTimeoutOverride", assignment.repeatTimeoutOverride);
    reader.defaulted(u"enabled", assignment.enabled);
    assignment.createdAt = decodedAt;
    reader.defaulted(u"createdAt", assignment.createdAt);
    assignment.updatedAt = assignment.createdAt;
    reader.defaulted(u"updatedAt", assignment.updatedAt);
    return reader.finish(std::move(assignment));
}

} // namespace orlentis
