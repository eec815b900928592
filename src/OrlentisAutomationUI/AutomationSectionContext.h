#pragma once

#include "OrlentisAutomation/AutomationWorkspaceModel.h"

#include "CameraPersistence/CameraAutomationCatalog.h"
#include "Models/CameraActionDevice.h"
#include "Models/CameraRecord.h"

#include <QList>

#include <functional>

namespace orlentis {

class CameraEventCoordinator;
class CameraSnapshotStore;

// What the workspace hands its section pages each time it builds or refreshes them.
struct AutomationSectionContext {
    CameraAutomationCatalog* catalog = nullptr;
    AutomationWorkspaceModel* model = nullptr;
    QList<CameraRecord> cameras;
    QList<CameraActionDevice> devices;
    CameraSnapshotStore* snapshots = nullptr;
    CameraEventCoordinator* coordinator = nullptr;
    // The sentence of the last edit the catalog refused (a managed Space), until the next edit.
    QString editNotice;
    // Told the outcome of each edit a section starts.
    std::function<void(const CameraAutomationCatalog::EditResult&)> reportEdit;

    // The error card's sentence: the catalog's last error, else a refused edit's; empty for none.
    QString errorText() const
    {
        const QString stored = catalog ? catalog->lastErrorMessage() : QString();
        return stored.isEmpty() ? editNotice : stored;
    }
};

} // namespace orlentis
