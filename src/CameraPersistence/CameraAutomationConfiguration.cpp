#include "CameraPersistence/CameraAutomationConfiguration.h"

#include "CameraPersistence/AutomationJson.h"

#include <QHash>

#include <utility>

namespace orlentis {

namespace {

// Earlier versions could link one action to one rule twice, and each link ran it: one link per
// pair is kept (the first), taking over what the others let run, so the action runs once per
// event on every device it ran on before.
QList<CameraActionAssignment> withOneLinkPerAction(QList<CameraActionAssignment> assignments)
{
    QList<CameraActionAssignment> kept;
    QHash<std::pair<QUuid, QUuid>, qsizetype> positions;
    for (CameraActionAssignment& assignment : assignments) {
        const auto pair = std::pair(assignment.ruleID, assignment.actionID);
        const auto known = positions.constFind(pair);
        if (known == positions.cend()) {
            positions.insert(pair, kept.size());
            kept.append(std::move(assignment));
            continue;
        }
        CameraActionAssignment& first = kept[*known];
        if (!assignment.enabled)
            continue;
        if (!first.enabled) {
            first.deviceIDs = assignment.deviceIDs;
            first.repeatTimeoutOverride = assignment.repeatTimeoutOverride;
            first.enabled = true;
        } else if (first.deviceIDs.isEmpty() || assignment.deviceIDs.isEmpty()) {
            // No device listed means every device.
            first.deviceIDs.clear();
        } else {
            for (const QString& deviceID : std::as_const(assignment.deviceIDs)) {
                if (!first.deviceIDs.contains(deviceID))
                    first.deviceIDs.append(deviceID);
            }
        }
    }
    return kept;
}

} // namespace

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
    configuration.assignments = withOneLinkPerAction(std::move(configuration.assignments));
    automationJson::readIdentifiers(reader, u"monitoredCameraIDs", configuration.monitoredCameraIDs);
    automationJson::readIdentifiers(reader, u"deviceWideCameraIDs", configuration.deviceWideCameraIDs);
    return reader.finish(std::move(configuration));
}

} // namespace orlentis
