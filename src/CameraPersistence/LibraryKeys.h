#pragma once

#include "CameraPersistence/AutoStartTarget.h"
#include "CameraPersistence/LibraryFolderState.h"
#include "CameraPersistence/OfflineDefaultsKey.h"
#include "Models/CameraGroupRecord.h"
#include "Models/CameraRecord.h"
#include "Models/CameraVideoSize.h"
#include "Models/RhombusOrganizationRecord.h"
#include "Models/UniFiProtectSystemRecord.h"

#include <QList>
#include <QMap>
#include <QUuid>

#include <optional>

namespace orlentis {

// The stored keys of the camera library and the playback preferences, declared once so every
// reader and writer of a key agrees on its name and default. The comment of each key names the
// tier it is used in: shared or local through the active Space's store, or device-wide directly
// on the settings store.
struct LibraryKeys {
    // shared
    static const OfflineDefaultsKey<QList<CameraRecord>>& cameraRecords();
    // shared
    static const OfflineDefaultsKey<QList<CameraGroupRecord>>& cameraGroupRecords();
    // local; stored as one flat array alternating camera identifier text and size
    static const OfflineDefaultsKey<QMap<QUuid, CameraVideoSize>>& cameraVideoSizes();
    // shared
    static const OfflineDefaultsKey<LibraryFolderState>& libraryFolders();
    // shared
    static const OfflineDefaultsKey<QList<UniFiProtectSystemRecord>>& uniFiProtectSystems();
    // shared
    static const OfflineDefaultsKey<QList<RhombusOrganizationRecord>>& rhombusOrganizations();
    // local; no target is the document null
    static const OfflineDefaultsKey<std::optional<AutoStartTarget>>& autoStartTarget();
    // device-wide
    static const OfflineDefaultsKey<bool>& backgroundAudioEnabled();

    // Device-wide per-camera preferences: "Orlentis.camera.<ID>.<suffix>".
    static OfflineDefaultsKey<bool> audioHistogramEnabled(const QUuid& cameraID);
    static OfflineDefaultsKey<bool> ptzEnabled(const QUuid& cameraID);
    static OfflineDefaultsKey<double> audioVolume(const QUuid& cameraID);
};

} // namespace orlentis
