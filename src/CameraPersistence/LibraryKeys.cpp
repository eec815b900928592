#include "CameraPersistence/LibraryKeys.h"

#include "NimbraCore/UuidText.h"

namespace orlentis {

namespace {

QString cameraKeyName(const QUuid& cameraID, QLatin1StringView suffix)
{
    return QStringLiteral("camera.") + nimbra::uuidText(cameraID) + suffix;
}

} // namespace

const OfflineDefaultsKey<QList<CameraRecord>>& LibraryKeys::cameraRecords()
{
    static const OfflineDefaultsKey<QList<CameraRecord>> key(QStringLiteral("camera.records.v1"));
    return key;
}

const OfflineDefaultsKey<QList<CameraGroupRecord>>& LibraryKeys::cameraGroupRecords()
{
    static const OfflineDefaultsKey<QList<CameraGroupRecord>> key(QStringLiteral("camera.groups.v1"));
    return key;
}

const OfflineDefaultsKey<QMap<QUuid, CameraVideoSize>>& LibraryKeys::cameraVideoSizes()
{
    static const OfflineDefaultsKey<QMap<QUuid, CameraVideoSize>> key(QStringLiteral("camera.videoSizes.v1"));
    return key;
}

const OfflineDefaultsKey<LibraryFolderState>& LibraryKeys::libraryFolders()
{
    static const OfflineDefaultsKey<LibraryFolderState> key(QStringLiteral("library.folders.v1"));
    return key;
}

const OfflineDefaultsKey<QList<UniFiProtectSystemRecord>>& LibraryKeys::uniFiProtectSystems()
{
    static const OfflineDefaultsKey<QList<UniFiProtectSystemRecord>> key(QStringLiteral("unifi.protect.systems.v1"));
    return key;
}

const OfflineDefaultsKey<QList<RhombusOrganizationRecord>>& LibraryKeys::rhombusOrganizations()
{
    static const OfflineDefaultsKey<QList<RhombusOrganizationRecord>> key(
        QStringLiteral("rhombus.organizations.v1"));
    return key;
}

const OfflineDefaultsKey<std::optional<AutoStartTarget>>& LibraryKeys::autoStartTarget()
{
    static const OfflineDefaultsKey<std::optional<AutoStartTarget>> key(
        QStringLiteral("playback.autoStart.target.v1"));
    return key;
}

const OfflineDefaultsKey<bool>& LibraryKeys::backgroundAudioEnabled()
{
    static const OfflineDefaultsKey<bool> key(QStringLiteral("playback.backgroundAudio.enabled.v1"), false);
    return key;
}

OfflineDefaultsKey<bool> LibraryKeys::audioHistogramEnabled(const QUuid& cameraID)
{
    return {cameraKeyName(cameraID, QLatin1StringView(".audioHistogram.enabled.v1")), false};
}

OfflineDefaultsKey<bool> LibraryKeys::ptzEnabled(const QUuid& cameraID)
{
    return {cameraKeyName(cameraID, QLatin1StringView(".ptz.enabled.v1")), false};
}

OfflineDefaultsKey<double> LibraryKeys::audioVolume(const QUuid& cameraID)
{
    return {cameraKeyName(cameraID, QLatin1StringView(".audioVolume.v1")), 1.0};
}

} // namespace orlentis
