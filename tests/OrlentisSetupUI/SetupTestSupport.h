#pragma once

#include "CameraPersistence/CameraCatalog.h"
#include "CameraSupport/QtPrinters.h"
#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/ManagedSpaceWriteLock.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraPersistence/RhombusOrganizationCatalog.h"
#include "CameraPersistence/UniFiProtectSystemCatalog.h"
#include "Platform/DefaultsDatabase.h"
#include "Support/TestEnvironment.h"

#include <QFuture>

#include <gtest/gtest.h>

#include <coroutine>
#include <vector>

namespace orlentis::test {

inline const SpaceID kViewsSpace(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3302"));

// Holds a scripted answer back until the test opens it.
struct Gate {
    bool isOpen = false;
    std::vector<std::coroutine_handle<>> waiters;

    void open()
    {
        isOpen = true;
        auto resuming = std::move(waiters);
        waiters.clear();
        for (auto handle : resuming)
            handle.resume();
    }
    auto wait()
    {
        struct Awaiter {
            Gate* gate;
            bool await_ready() const { return gate->isOpen; }
            void await_suspend(std::coroutine_handle<> handle) { gate->waiters.push_back(handle); }
            void await_resume() const {}
        };
        return Awaiter{this};
    }
};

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
