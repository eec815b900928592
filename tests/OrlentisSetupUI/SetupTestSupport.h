#pragma once

#include "CameraPersistence/CameraCatalog.h"
#include "CameraSupport/QtPrinters.h"
#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/ManagedSpaceWriteLock.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraPersistence/RhombusOrganizationCatalog.h"
#include "CameraPersistence/UniFiProtectSystemCatalog.h"
#include "Platform/DefaultsDatabase.h"
#include "Support/ScriptedGate.h"
#include "Support/TestEnvironment.h"

#include <QFuture>

#include <gtest/gtest.h>

#include <coroutine>
#include <vector>

namespace orlentis::test {

inline const SpaceID kViewsSpace(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3302"));


template <typename T>
T finished(const QFuture<T>& future)
{
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

// The camera and organization catalogs of one Space on a fresh database.
struct ViewCatalogs {
    static std::shared_ptr<DefaultsDatabase> openDatabase()
    {
        auto db = DefaultsDatabase::open(temporaryHome() + QStringLiteral("/config/Orlentis/defaults.sqlite"));
        EXPECT_TRUE(db);
        return db ? *db : nullptr;
    }
    ~ViewCatalogs() { ManagedSpaceWriteLock::engage(std::nullopt); }

    std::shared_ptr<DefaultsDatabase> db = openDatabase();
    std::shared_ptr<OfflineDefaultsStore> store = std::make_shared<OfflineDefaultsStore>(db);
    CameraSnapshotStore snapshots{temporaryHome() + QStringLiteral("/cache/Orlentis/CameraSnapshots")};
    CameraCatalog catalog{SpaceStore{store, kViewsSpace}, &snapshots};
    RhombusOrganizationCatalog organizations{SpaceStore{store, kViewsSpace}};
    UniFiProtectSystemCatalog systems{SpaceStore{store, kViewsSpace}};
};

} // namespace orlentis::test
