#include "CameraPersistence/CameraAutomationConfiguration.h"

#include "CameraPersistence/AutomationJson.h"

namespace orlentis {

QJsonObject CameraAutomationConfiguration::toJson() const
{
    return QJsonObject{{QStringLiteral("actions"), automationJson::recordArray(actions)},
                       {QStringLiteral("rules"), automationJson::recordArray(rules)},
                       {QStringLiteral("assignments"), automationJson::recordArray(assignments)},
                       {QStringLiteral("monitoredCameraIDs"), automationJson::identifierArray(monitoredCameraIDs)},
                       {QStringLiteral("deviceWideCameraIDs"), automationJson::identifierArray(deviceWideCameraIDs)}};
}

nimbra::json::Decoded<CameraAutomationConfiguration> CameraAutomationConfiguration::fromJson(const QJsonObject& object)
{
    const nimbra::Date decodedAt = nimbra::Date::now();
    CameraAutomationConfiguration configuration;
    nimbra::json::FieldReader reader(object);
    automationJson::readRecords(reader, u"actions", configuration.actions,
                                [&](const QJsonObject& json) { return CameraActionDefinition::fromJson(json, decodedAt); });
    automationJson::readRecords(reader, u"rules", configuration.rules,
                                [&](const QJsonObject& json) { return CameraEventRule::fromJson(json, decodedAt); });
    automationJson::readRecords(reader, u"assignments", configuration.assignments,
                                [&](const QJsonObject& json) { return CameraActionAssignment::fromJson(json, decodedAt); });
    automationJson::readIdentifiers(reader, u"monitoredCameraIDs", configuration.monitoredCameraIDs);
    automationJson::readIdentifiers(reader, u"deviceWideCameraIDs", configuration.deviceWideCameraIDs);
    return reader.finish(std::move(configuration));
}

} // namespace orlentis
