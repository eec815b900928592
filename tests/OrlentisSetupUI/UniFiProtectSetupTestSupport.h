#pragma once

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraPersistence/UniFiProtectSystemCatalog.h"
#include "CameraNetwork/LocalNetworkEnumerator.h"
#include "CameraNetwork/LocalNetworkPortScanner.h"
#include "CameraProtect/UniFiProtectCameraListFeed.h"
#include "CameraProtect/UniFiProtectDiscoveryStore.h"
#include "OrlentisEditor/CameraSetupConnections.h"
#include "Platform/DefaultsDatabase.h"
#include "Support/ScriptedGate.h"
#include "Support/TestEnvironment.h"

#include <QCoro/QCoroFuture>
#include <QPointer>

#include <gtest/gtest.h>

#include <coroutine>
#include <deque>
#include <memory>
#include <vector>

namespace orlentis::test {

inline const SpaceID kSetupSpace(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3302"));

using SetupGate = Gate;

// Scripted Protect operations: list feeds the test publishes into, camera lookups and stream
// enabling that answer when their gate opens.
struct ScriptedProtect {
    struct ListCall {
        QList<UniFiProtectSystemRecord> systems;
        bool forceRefresh = false;
        bool retryAuthentication = false;
        QPointer<UniFiProtectCameraListFeed> feed;
    };
    struct Lookup {
        CameraSetupConnections::UniFiCameraResult result;
        std::shared_ptr<SetupGate> gate;
    };

    QList<ListCall> listCalls;
    std::deque<Lookup> lookups;
    QList<UniFiProtectCameraLookupKind> lookupKinds;
    CameraSetupConnections::UniFiEnableResult enableResult;
    std::shared_ptr<SetupGate> enableGate;
    QStringList enabled;

    static QCoro::Task<CameraSetupConnections::UniFiCameraResult> lookUp(ScriptedProtect* self, UniFiProtectCameraLookupKind kind)
    {
        self->lookupKinds.append(kind);
        if (self->lookups.empty())
            co_return std::unexpected(OrlentisError::failed(QStringLiteral("Unscripted lookup")));
        Lookup next = self->lookups.front();
        self->lookups.pop_front();
        if (next.gate)
            co_await next.gate->wait();
        co_return next.result;
    }
    static QCoro::Task<CameraSetupConnections::UniFiEnableResult> enable(ScriptedProtect* self, QString cameraID)
    {
        self->enabled.append(cameraID);
        auto gate = self->enableGate;
        if (gate)
            co_await gate->wait();
        co_return self->enableResult;
    }

    CameraSetupConnections connections()
    {
        CameraSetupConnections made;
        made.uniFiCameraLists = [this](QList<UniFiProtectSystemRecord> systems, bool force, bool retry) {
            auto feed = std::make_unique<UniFiProtectCameraListFeed>();
            listCalls.append(ListCall{systems, force, retry, feed.get()});
            return feed;
        };
        made.uniFiCamera = [this](UniFiProtectCameraReference, UniFiProtectSystemRecord, UniFiProtectCameraLookupKind kind) {
            return lookUp(this, kind);
        };
        made.uniFiEnableStream = [this](UniFiProtectSystemRecord, QString cameraID) { return enable(this, cameraID); };
        return made;
    }

    UniFiProtectCameraListFeed* lastFeed() const { return listCalls.isEmpty() ? nullptr : listCalls.last().feed.data(); }
};

// Scans reach loopback only: the network is 127.0.0.0/29 and no host names are asked for.
class LoopbackEnumerator : public LocalNetworkEnumerator {
public:
    QList<LocalIPv4Network> networks(int) const override
    {
        return {LocalIPv4Network{QStringLiteral("lo"), QStringLiteral("127.0.0.1"), QStringLiteral("255.255.255.248"),
                                 QStringLiteral("127.0.0.0"), 29, 6}};
    }
    std::optional<QByteArray> routeTable() const override { return std::nullopt; }
};

// A discovery store without the Avahi daemon whose scans stay on loopback.
inline std::unique_ptr<UniFiProtectDiscoveryStore> loopbackDiscoveryStore()
{
    UniFiProtectDiscoveryStore::Options options;
    options.useAvahi = false;
    options.scanner.portScanner = std::make_shared<LocalNetworkPortScanner>(std::make_shared<LoopbackEnumerator>());
    options.scanner.hostNames = {};
    return std::make_unique<UniFiProtectDiscoveryStore>(options);
}

inline UniFiProtectCameraChannelConfig protectChannel(std::int64_t id, bool rtsp)
{
    UniFiProtectCameraChannelConfig value;
    value.id = id;
    value.name = id == 0 ? QStringLiteral("High") : QStringLiteral("Low");
    value.isRtspEnabled = rtsp;
    if (rtsp)
        value.rtspAlias = QStringLiteral("alias%1").arg(id);
    value.width = 1920;
    value.height = 1080;
    return value;
}

inline UniFiProtectSystemRecord protectSystem(const QString& name, const QString& uuid, std::optional<QString> apiKey = std::nullopt)
{
    UniFiProtectSystemRecord system;
    system.id = QUuid::fromString(uuid);
    system.name = name;
    system.host = QStringLiteral("127.0.0.1");
    system.apiKey = std::move(apiKey);
    return system;
}

inline UniFiProtectCameraCandidate protectCandidate(const UniFiProtectSystemRecord& system, const QString& cameraID,
                                                    const QString& name, QList<UniFiProtectCameraChannelConfig> channels)
{
    UniFiProtectCameraConfig camera;
    camera.id = cameraID;
    camera.name = name;
    camera.channels = std::move(channels);
    return UniFiProtectCameraCandidate::make(system, camera);
}

template <typename T>
T finishedFuture(const QFuture<T>& future)
{
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

// Fresh catalogs of one Space on a database in the test's home.
struct SetupCatalogs {
    static std::shared_ptr<DefaultsDatabase> openDatabase()
    {
        auto db = DefaultsDatabase::open(temporaryHome() + QStringLiteral("/config/Orlentis/defaults.sqlite"));
        EXPECT_TRUE(db);
        return db ? *db : nullptr;
    }

    std::shared_ptr<DefaultsDatabase> db = openDatabase();
    std::shared_ptr<OfflineDefaultsStore> store = std::make_shared<OfflineDefaultsStore>(db);
    CameraSnapshotStore snapshots{temporaryHome() + QStringLiteral("/cache/Orlentis/CameraSnapshots")};
    CameraCatalog cameras{SpaceStore{store, kSetupSpace}, &snapshots};
    UniFiProtectSystemCatalog systems{SpaceStore{store, kSetupSpace}};

    UniFiProtectSystemRecord stored(const UniFiProtectSystemRecord& record)
    {
        EXPECT_TRUE(finishedFuture(systems.upsert(record)));
        for (const auto& system : systems.systems())
            if (system.id == record.id)
                return system;
        return record;
    }
};

} // namespace orlentis::test
