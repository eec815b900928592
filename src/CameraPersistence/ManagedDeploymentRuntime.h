#pragma once

#include "CameraPersistence/ManagedAppSettings.h"
#include "CameraPersistence/ManagedConfigurationStore.h"
#include "CameraPersistence/ManagedDictionarySource.h"
#include "CameraPersistence/ManagedDeploymentRecord.h"
#include "CameraPersistence/ManagedRoomResolver.h"
#include "CameraPersistence/SpaceStore.h"
#include "Models/CameraRecord.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QUuid>

#include <memory>
#include <optional>

namespace orlentis {

// What a commit or the removal of a configuration changes for live playback.
struct ManagedConnectionChanges {
    QSet<QUuid> removedCameraIDs;
    QSet<QUuid> removedGroupIDs;
    QSet<QUuid> changedCameraIDs;
    QSet<QUuid> changedSystemIDs;
    QSet<QUuid> changedOrganizationIDs;
    QList<CameraRecord> previousCameras;
    QList<CameraRecord> nextCameras;
    bool operator==(const ManagedConnectionChanges&) const = default;
};

// The persistence side of one hosted Space's managed deployment: the held settings, the
// deployment record (saved after every change), commits through the configuration store, the
// room's group as the Space's auto-start target, and the feedback. Main thread only; never fails:
// storage failures are reported through results and record codes.
class ManagedDeploymentRuntime {
public:
    ManagedDeploymentRuntime(std::shared_ptr<OfflineDefaultsStore> store, SpaceID spaceID);

    const SpaceID& spaceID() const { return m_spaceID; }
    const std::optional<ManagedAppSettings>& settings() const { return m_settings; }
    const ManagedDeploymentRecord& record() const { return m_record; }
    bool restrictionsActive() const { return m_record.restrictionsActive; }
    std::optional<ManagedConfigurationOrigin> origin() const { return m_configuration.origin(); }
    std::optional<QUuid> resolvedGroupID() const;
    std::optional<SpaceConfigurationSnapshot> committedSnapshot() const { return m_configuration.committedSnapshot(); }
    // Why the last document this runtime was given was refused, as `orlentis-managed validate`
    // says it; empty after a document was applied or before any was refused.
    const QString& lastApplyError() const { return m_lastApplyError; }

    ManagedSettingsRead ingest(const std::optional<QJsonObject>& dictionary);
    // The managed file: absent, a dictionary, or a file that reads as an invalid configuration.
    ManagedSettingsRead ingest(const ManagedDictionarySource::Reading& reading);
    void noteAttempt(nimbra::Date at, const std::optional<QString>& result = std::nullopt,
                     std::optional<nimbra::Date> success = std::nullopt,
                     const std::optional<QString>& fingerprint = std::nullopt);
    QMap<QString, QString> feedback() const;
    ManagedRoomMatch resolve(const QList<CameraGroupRecord>& groups);
    ManagedRoomMatch resolveCachedRoom();
    ManagedApplyEffect apply(const QByteArray& document, const QString& organizationID, const QString& urlGeneration,
                             nimbra::Date now);

    static ManagedConnectionChanges connectionChanges(const std::optional<SpaceConfigurationSnapshot>& previous,
                                                      const SpaceConfigurationSnapshot& next);
    static ManagedConnectionChanges discardingConnections(const std::optional<SpaceConfigurationSnapshot>& snapshot);
    void removePlaybackState(const QSet<QUuid>& removedCameras, const QSet<QUuid>& removedGroups);

    // Test seam: the configuration store the runtime commits through.
    ManagedConfigurationStore& configurationStore() { return m_configuration; }

private:
    ManagedSettingsRead ingestRead(ManagedSettingsRead read);
    void saveRecord();
    void assignAutoStartTarget(const ManagedRoomMatch& match);
    QList<CameraGroupRecord> committedGroups() const;

    std::shared_ptr<OfflineDefaultsStore> m_store;
    SpaceID m_spaceID;
    std::optional<ManagedAppSettings> m_settings;
    ManagedDeploymentRecord m_record;
    ManagedConfigurationStore m_configuration;
    SpaceStore m_space;
    QString m_lastApplyError;
};

} // namespace orlentis
