#include "CameraPersistence/ManagedDeploymentRuntime.h"

#include "CameraPersistence/LibraryKeys.h"
#include "CameraPersistence/ManagedSnapshotValidation.h"
#include "NimbraCore/Json.h"

#include <QJsonArray>

namespace orlentis {

namespace {

const QString kInvalidSettings = QStringLiteral("invalid-managed-configuration");
const QString kInvalidSnapshot = QStringLiteral("invalid-snapshot");

template <typename T>
QList<T> records(const std::optional<SpaceConfigurationSnapshot>& snapshot, const QString& key)
{
    if (!snapshot)
        return {};
    const auto data = snapshot->data(key);
    if (!data)
        return {};
    auto value = nimbra::json::parse(*data);
    if (!value || !value->isArray())
        return {};
    QList<T> list;
    for (const QJsonValue& element : value->toArray()) {
        if (!element.isObject())
            return {};
        auto record = T::fromJson(element.toObject());
        if (!record)
            return {};
        list.append(std::move(*record));
    }
    return list;
}

QList<CameraRecord> cameras(const std::optional<SpaceConfigurationSnapshot>& snapshot)
{
    return records<CameraRecord>(snapshot, ManagedSnapshotRegistry::cameraRecords());
}

QList<UniFiProtectSystemRecord> uniFiProtectSystems(const std::optional<SpaceConfigurationSnapshot>& snapshot)
{
    return records<UniFiProtectSystemRecord>(snapshot, ManagedSnapshotRegistry::uniFiProtectSystems());
}

QList<RhombusOrganizationRecord> rhombusOrganizations(const std::optional<SpaceConfigurationSnapshot>& snapshot)
{
    return records<RhombusOrganizationRecord>(snapshot, ManagedSnapshotRegistry::rhombusOrganizations());
}

QList<CameraGroupRecord> groupsOf(const std::optional<SpaceConfigurationSnapshot>& snapshot)
{
    return snapshot ? ManagedRoomResolver::groups(*snapshot) : QList<CameraGroupRecord>();
}

template <typename T>
QSet<QUuid> idsOf(const QList<T>& list)
{
    QSet<QUuid> ids;
    for (const T& item : list)
        ids.insert(item.id);
    return ids;
}

// Identifiers present on both sides whose connection differs, and, because their clients and
// credentials must not outlive them, those present only in the previous configuration.
template <typename T, typename Same>
QSet<QUuid> changedOrRemoved(const QList<T>& previous, const QList<T>& next, Same same)
{
    QSet<QUuid> changed;
    for (const T& item : next) {
        const auto old = std::find_if(previous.begin(), previous.end(), [&](const T& p) { return p.id == item.id; });
        if (old != previous.end() && !same(*old, item))
            changed.insert(item.id);
    }
    return changed + (idsOf(previous) - idsOf(next));
}

} // namespace

ManagedDeploymentRuntime::ManagedDeploymentRuntime(std::shared_ptr<OfflineDefaultsStore> store, SpaceID spaceID)
    : m_store(std::move(store))
    , m_spaceID(std::move(spaceID))
    , m_configuration(m_store, m_spaceID)
    , m_space{m_store, m_spaceID}
{
    if (auto stored = m_store->valueSynchronously(ManagedDeploymentRecord::key()))
        m_record = *stored;
    if (m_record.restrictionsActive) {
        ManagedAppSettings settings;
        settings.room = m_record.room;
        settings.autoStartGroup = m_record.autoStartGroup;
        settings.serialNumber = m_record.serialNumber;
        settings.deviceName = m_record.deviceName;
        settings.role = m_record.role;
        settings.policy = m_record.policy;
        m_settings = settings;
    }
}

void ManagedDeploymentRuntime::saveRecord()
{
    m_record.spaceID = m_spaceID.rawValue;
    (void)m_store->setSynchronously(std::optional<ManagedDeploymentRecord>(m_record), ManagedDeploymentRecord::key());
}

ManagedSettingsRead ManagedDeploymentRuntime::ingest(const std::optional<QJsonObject>& dictionary)
{
    return ingestRead(ManagedSettingsInterpreter::read(dictionary));
}

ManagedSettingsRead ManagedDeploymentRuntime::ingest(const ManagedDictionarySource::Reading& reading)
{
    switch (reading.kind) {
    case ManagedDictionarySource::Reading::Kind::absent: return ingestRead(ManagedSettingsRead::absent());
    case ManagedDictionarySource::Reading::Kind::invalid:
        return ingestRead(ManagedSettingsRead::invalid(ManagedSettingsRefusal{{}, reading.refusal}));
    case ManagedDictionarySource::Reading::Kind::present: break;
    }
    return ingest(std::optional<QJsonObject>(reading.dictionary));
}

ManagedSettingsRead ManagedDeploymentRuntime::ingestRead(ManagedSettingsRead read)
{
    switch (read.kind) {
    case ManagedSettingsRead::Kind::absent: return read;
    case ManagedSettingsRead::Kind::accepted: {
        const ManagedAppSettings& settings = read.settings;
        m_settings = settings;
        m_record.restrictionsActive = true;
        m_record.role = settings.role;
        m_record.policy = settings.policy;
        m_record.room = settings.room;
        m_record.autoStartGroup = settings.autoStartGroup;
        m_record.serialNumber = settings.serialNumber;
        m_record.deviceName = settings.deviceName;
        break;
    }
    case ManagedSettingsRead::Kind::invalid:
        m_record.restrictionsActive = true;
        m_record.lastResult = kInvalidSettings;
        if (!(m_record.role == ManagedDeviceRole::admin && m_settings))
            m_record.role = m_settings ? m_settings->role : ManagedDeviceRole::viewer;
        break;
    }
    saveRecord();
    return read;
}

void ManagedDeploymentRuntime::noteAttempt(nimbra::Date at, const std::optional<QString>& result,
                                           std::optional<nimbra::Date> success, const std::optional<QString>& fingerprint)
{
    m_record.lastAttempt = at;
    if (result)
        m_record.lastResult = result;
    if (success)
        m_record.lastSuccess = success;
    if (fingerprint)
        m_record.appliedFingerprint = fingerprint;
    saveRecord();
}

QMap<QString, QString> ManagedDeploymentRuntime::feedback() const
{
    return ManagedFeedback::encode(m_record.room, m_record.serialNumber, m_record.lastResult, m_record.lastSuccess,
                                   m_record.lastAttempt, m_record.appliedFingerprint);
}

std::optional<QUuid> ManagedDeploymentRuntime::resolvedGroupID() const
{
    const auto target = m_space.valueSynchronously(LibraryKeys::autoStartTarget(), SpaceTier::local);
    if (!target || target->kind != AutoStartTarget::Kind::group)
        return std::nullopt;
    return target->id;
}

void ManagedDeploymentRuntime::assignAutoStartTarget(const ManagedRoomMatch& match)
{
    // Local tier: the managed write lock never guards it.
    if (match.kind == ManagedRoomMatch::Kind::selected)
        (void)m_space.setSynchronously(std::optional<AutoStartTarget>(AutoStartTarget::group(match.groupID)),
                                       LibraryKeys::autoStartTarget(), SpaceTier::local);
    else
        (void)m_space.remove(LibraryKeys::autoStartTarget(), SpaceTier::local);
}

ManagedRoomMatch ManagedDeploymentRuntime::resolve(const QList<CameraGroupRecord>& groups)
{
    const QString group = m_settings ? m_settings->autoStartGroup : m_record.autoStartGroup;
    const QString room = m_settings ? m_settings->room : m_record.room;
    const ManagedRoomMatch match = ManagedRoomResolver::resolve(group, room, groups);
    assignAutoStartTarget(match);
    if (const auto code = match.resultCode())
        m_record.lastResult = code;
    saveRecord();
    return match;
}

QList<CameraGroupRecord> ManagedDeploymentRuntime::committedGroups() const
{
    return groupsOf(m_configuration.committedSnapshot());
}

ManagedRoomMatch ManagedDeploymentRuntime::resolveCachedRoom()
{
    // Without a configuration in force the room has nothing to match: a refused document stays
    // the result until one is applied, since it is what to fix.
    const std::optional<QString> refusal = m_record.lastResult == kInvalidSnapshot && !m_configuration.committedSnapshot()
                                               ? m_record.lastResult
                                               : std::optional<QString>();
    const ManagedRoomMatch match = resolve(committedGroups());
    if (refusal && m_record.lastResult != refusal) {
        m_record.lastResult = refusal;
        saveRecord();
    }
    return match;
}

ManagedApplyEffect ManagedDeploymentRuntime::apply(const QByteArray& document, const QString& organizationID,
                                                   const QString& urlGeneration, nimbra::Date now)
{
    const QString wire = ManagedSnapshotValidation::wireSHA256(document);
    const auto before = m_configuration.origin();
    m_lastApplyError.clear();
    if (before && before->wireSHA256 == wire && before->organizationID == organizationID
        && before->urlGeneration == urlGeneration && before->spaceID == m_spaceID
        && m_configuration.projectionIsIntact()) {
        const ManagedRoomMatch match = resolve(committedGroups());
        m_record.appliedFingerprint = before->semanticFingerprint;
        if (!m_record.lastSuccess)
            m_record.lastSuccess = before->appliedAt;
        m_record.lastAttempt = now;
        if (match.kind == ManagedRoomMatch::Kind::selected)
            m_record.lastResult = QStringLiteral("unchanged");
        saveRecord();
        return ManagedApplyEffect::unchanged();
    }

    const auto committed = [&](const ManagedConfigurationOrigin& origin) {
        m_record.appliedFingerprint = origin.semanticFingerprint;
        m_record.lastSuccess = now;
        m_record.lastAttempt = now;
        m_record.spaceID = m_spaceID.rawValue;
        resolve(committedGroups());
        if (resolvedGroupID())
            m_record.lastResult = QStringLiteral("applied");
        saveRecord();
        return ManagedApplyEffect::committed(origin);
    };

    const auto result = m_configuration.commit(document, organizationID, urlGeneration, now);
    if (!result) {
        m_record.lastAttempt = now;
        const bool storageFailed = result.error().kind == ManagedConfigurationError::Kind::storageFailure;
        if (!m_configuration.recover()) {
            m_record.lastResult = ManagedApplyEffect::storageFailureCode;
            saveRecord();
            return ManagedApplyEffect::failed(ManagedApplyEffect::storageFailureCode);
        }
        // A commit that failed after its pointer was written has been completed by recovery:
        // the new document is in force and must be reported, and acted on, as applied.
        const auto after = m_configuration.origin();
        if (after && after->wireSHA256 == wire && (!before || after->generationID != before->generationID))
            return committed(*after);
        m_record.lastResult = storageFailed ? ManagedApplyEffect::storageFailureCode : kInvalidSnapshot;
        m_lastApplyError = result.error().errorDescription();
        resolveCachedRoom();
        return ManagedApplyEffect::failed(storageFailed ? ManagedApplyEffect::storageFailureCode : kInvalidSnapshot);
    }
    if (!result->applied) {
        resolve(committedGroups());
        m_record.lastAttempt = now;
        if (resolvedGroupID())
            m_record.lastResult = QStringLiteral("unchanged");
        saveRecord();
        return ManagedApplyEffect::unchanged();
    }
    return committed(*result->applied);
}

ManagedConnectionChanges ManagedDeploymentRuntime::connectionChanges(
    const std::optional<SpaceConfigurationSnapshot>& previous, const SpaceConfigurationSnapshot& next)
{
    ManagedConnectionChanges changes;
    changes.previousCameras = cameras(previous);
    changes.nextCameras = cameras(next);
    for (const auto& camera : changes.nextCameras) {
        const auto old = std::find_if(changes.previousCameras.begin(), changes.previousCameras.end(),
                                      [&](const CameraRecord& p) { return p.id == camera.id; });
        if (old != changes.previousCameras.end() && !old->hasSamePlaybackConnection(camera))
            changes.changedCameraIDs.insert(camera.id);
    }
    changes.changedSystemIDs = changedOrRemoved(uniFiProtectSystems(previous), uniFiProtectSystems(next),
                                                [](const auto& a, const auto& b) { return a.hasSameConnection(b); });
    changes.changedOrganizationIDs =
        changedOrRemoved(rhombusOrganizations(previous), rhombusOrganizations(next),
                         [](const auto& a, const auto& b) { return a.apiKey == b.apiKey && a.region == b.region; });
    changes.removedCameraIDs = idsOf(changes.previousCameras) - idsOf(changes.nextCameras);
    changes.removedGroupIDs = idsOf(groupsOf(previous)) - idsOf(groupsOf(next));
    return changes;
}

ManagedConnectionChanges ManagedDeploymentRuntime::discardingConnections(
    const std::optional<SpaceConfigurationSnapshot>& snapshot)
{
    ManagedConnectionChanges changes;
    changes.previousCameras = cameras(snapshot);
    changes.removedCameraIDs = idsOf(changes.previousCameras);
    changes.removedGroupIDs = idsOf(groupsOf(snapshot));
    changes.changedSystemIDs = idsOf(uniFiProtectSystems(snapshot));
    changes.changedOrganizationIDs = idsOf(rhombusOrganizations(snapshot));
    return changes;
}

void ManagedDeploymentRuntime::removePlaybackState(const QSet<QUuid>& removedCameras, const QSet<QUuid>& removedGroups)
{
    auto sizes = m_space.valueSynchronously(LibraryKeys::cameraVideoSizes(), SpaceTier::local);
    for (const QUuid& id : removedCameras)
        sizes.remove(id);
    if (m_space.valueSynchronously(LibraryKeys::cameraVideoSizes(), SpaceTier::local).size() != sizes.size())
        (void)m_space.setSynchronously(sizes, LibraryKeys::cameraVideoSizes(), SpaceTier::local);
    for (const QUuid& id : removedCameras) {
        (void)m_store->remove(LibraryKeys::audioHistogramEnabled(id));
        (void)m_store->remove(LibraryKeys::ptzEnabled(id));
        (void)m_store->remove(LibraryKeys::audioVolume(id));
    }
    const auto target = m_space.valueSynchronously(LibraryKeys::autoStartTarget(), SpaceTier::local);
    if (target
        && ((target->kind == AutoStartTarget::Kind::group && removedGroups.contains(target->id))
            || (target->kind == AutoStartTarget::Kind::camera && removedCameras.contains(target->id))))
        (void)m_space.remove(LibraryKeys::autoStartTarget(), SpaceTier::local);
}

} // namespace orlentis
