#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace orlentis {

// What a configuration snapshot holds, counted for people.
struct SpaceConfigurationSummary {
    qsizetype cameras = 0;
    qsizetype groups = 0;
    qsizetype folders = 0;
    qsizetype uniFiProtectSystems = 0;
    qsizetype rhombusOrganizations = 0;
    qsizetype actions = 0;
    qsizetype rules = 0;
    QStringList otherKeys;
    QSet<QUuid> cameraIDs;
    QSet<QUuid> groupIDs;

    // "2 cameras, 1 group, 0 folders, 1 UniFi Protect system, 3 automations"
    QString description() const;
    bool operator==(const SpaceConfigurationSummary&) const = default;
};

} // namespace orlentis
