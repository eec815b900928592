#include "CameraPersistence/CameraAutomationObservations.h"

#include "CameraPersistence/AutomationJson.h"

namespace orlentis {

QJsonObject CameraAutomationObservations::toJson() const
{
    return QJsonObject{{QStringLiteral("learnedTypes"), automationJson::recordArray(learnedTypes)},
                       {QStringLiteral("history"), automationJson::recordArray(history)}};
}

nimbra::json::Decoded<CameraAutomationObservations> CameraAutomationObservations::fromJson(const QJsonObject& object)
{
    CameraAutomationObservations observations;
    nimbra::json::FieldReader reader(object);
    automationJson::readRecords(reader, u"learnedTypes", observations.learnedTypes,
                                [](const QJsonObject& json) { return LearnedCameraEventType::fromJson(json); });
    automationJson::readRecords(reader, u"history", observations.history,
                                [](const QJsonObject& json) { return CameraActionExecution::fromJson(json); });
    return reader.finish(std::move(observations));
}

} // namespace orlentis
