#include "CameraPersistence/CameraLibraryCleanup.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/LibraryFolderCatalog.h"
#include "CameraPersistence/LibraryKeys.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraSupport/AppLog.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/UuidText.h"

#include <QCoro/QCoroFuture>

namespace orlentis::CameraLibraryCleanup {

QCoro::Task<> deleteCamera(CameraRecord camera, CameraCatalog& cameras, CameraGroupCatalog& groups,
                           LibraryFolderCatalog& folders, ForgetAutomation automation,
                           OfflineDefaultsStore& preferences, std::function<void(const QUuid&)> forget)
{
    // The run's lines belong with the camera catalog's.
    const nimbra::NimbraLogger logger(QStringLiteral("CameraCatalog"));
    const QUuid id = camera.id;
    const QString idText = nimbra::uuidText(id);

    // The catalogs log and publish their own write failures.
    co_await cameras.remove(camera);
    co_await groups.removeCamera(id);
    if (const auto removed = folders.remove(id, LibraryItemKind::cameras); !removed) {
        // A stale placement is harmless: folders ignore items that no longer exist.
        logger.error(QStringLiteral("Folder membership for deleted camera id=") + idText
                         + QStringLiteral(" could not be removed: ") + AppLog::describe(removed.error()),
                     removed.error().errorInfo());
    }
    if (automation)
        co_await automation(id);
    const auto removePreference = [&](const auto& key) {
        if (const auto removed = preferences.remove(key); !removed)
            logger.error(QStringLiteral("Failed to remove preference key=") + key.name + QStringLiteral(": ")
                             + AppLog::describe(removed.error()),
                         removed.error().errorInfo());
    };
    removePreference(LibraryKeys::audioVolume(id));
    removePreference(LibraryKeys::audioHistogramEnabled(id));
    // Every row of the camera's own goes, as a sync that removes it does: one left behind would
    // be counted as a camera of the library where a damaged list is said against the rows.
    for (const QString& key : preferences.keys(QStringLiteral("Orlentis.camera.") + idText + u'.')) {
        if (const auto removed = preferences.removeRaw(key); !removed)
            logger.error(QStringLiteral("Failed to remove preference key=") + key + QStringLiteral(": ") + AppLog::describe(removed.error()),
                         removed.error().errorInfo());
    }
    if (forget)
        forget(id);
    logger.info(QStringLiteral("Removed references to deleted camera id=") + idText);
}

} // namespace orlentis::CameraLibraryCleanup
