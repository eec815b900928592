#pragma once

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/ManagedSpaceWriteLock.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraPersistence/RhombusOrganizationCatalog.h"
#include "CameraPersistence/UniFiProtectSystemCatalog.h"
#include "OrlentisEditor/CameraEditorModel.h"
#include "CameraSupport/QtPrinters.h"
#include "Support/LogCapture.h"
#include "Support/ScriptedGate.h"
#include "Support/TestEnvironment.h"

#include <QCoro/QCoroFuture>

#include <gtest/gtest.h>

#include <coroutine>
#include <deque>
#include <map>

namespace orlentis::test {

inline const SpaceID kEditorSpace(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301"));


// The devices and camera systems the editor reaches, scripted per call.
struct FakeConnections {
    struct Inspection {
        OnvifClient::Result<OnvifInspection> result;
        std::shared_ptr<Gate> gate; // none: answers at once
    };
    struct UniFiAnswer {
        CameraSetupConnections::UniFiCameraResult result;
        std::shared_ptr<Gate> gate;
    };
    struct RhombusAnswer {
        CameraSetupConnections::RhombusCameraLists result;
        std::shared_ptr<Gate> gate;
    };

    // By device-service URL text, in call order; an unscripted connect fails.
    std::map<QString, std::deque<Inspection>> inspections;
    QStringList inspected; // "<url> <username>"
    std::map<UniFiProtectCameraLookupKind, std::deque<UniFiAnswer>> uniFiAnswers;
    QList<UniFiProtectCameraLookupKind> uniFiLookups;
    std::deque<RhombusAnswer> rhombusAnswers;
    int rhombusLookups = 0;
    std::vector<AttachedCameraDevice> devices;
    std::shared_ptr<Gate> listingGate;
    int listings = 0;

    static QCoro::Task<OnvifClient::Result<OnvifInspection>> inspect(FakeConnections* self, std::shared_ptr<OnvifClient> client)
    {
        const QString url = client->endpoint().toString();
        self->inspected.append(url + u' ' + client->credentials().username);
        auto& queue = self->inspections[url];
        if (queue.empty())
            co_return std::unexpected(OrlentisError::failed(QStringLiteral("No device at ") + url));
        Inspection next = queue.front();
        queue.pop_front();
        if (next.gate)
            co_await next.gate->wait();
        co_return next.result;
    }
    static QCoro::Task<CameraSetupConnections::UniFiCameraResult> uniFi(FakeConnections* self,
                                                                        UniFiProtectCameraLookupKind kind)
    {
        self->uniFiLookups.append(kind);
        auto& queue = self->uniFiAnswers[kind];
        if (queue.empty())
            co_return std::unexpected(OrlentisError::failed(QStringLiteral("Unscripted lookup")));
        UniFiAnswer next = queue.front();
        queue.pop_front();
        if (next.gate)
            co_await next.gate->wait();
        co_return next.result;
    }
    static QCoro::Task<CameraSetupConnections::RhombusCameraLists> rhombus(FakeConnections* self)
    {
        ++self->rhombusLookups;
        if (self->rhombusAnswers.empty())
            co_return {};
        RhombusAnswer next = self->rhombusAnswers.front();
        self->rhombusAnswers.pop_front();
        if (next.gate)
            co_await next.gate->wait();
        co_return next.result;
    }
    static QCoro::Task<std::vector<AttachedCameraDevice>> listing(FakeConnections* self)
    {
        ++self->listings;
        auto gate = self->listingGate;
        if (gate)
            co_await gate->wait();
        // A copy: co_return of a member would move the script away.
        std::vector<AttachedCameraDevice> devices = self->devices;
        co_return devices;
    }

    CameraSetupConnections connections()
    {
        CameraSetupConnections result = CameraSetupConnections::standard();
        result.onvifInspect = [this](std::shared_ptr<OnvifClient> client) { return inspect(this, std::move(client)); };
        result.uniFiCamera = [this](UniFiProtectCameraReference, UniFiProtectSystemRecord, UniFiProtectCameraLookupKind kind) {
            return uniFi(this, kind);
        };
        result.rhombusCameras = [this](QList<RhombusOrganizationRecord>, bool, bool) { return rhombus(this); };
        result.hostDevice = []() -> std::expected<DeviceDescription, QString> {
            return DeviceDescription{QStringLiteral("host-1"), {}, {}, {}, QStringLiteral("This Computer")};
        };
        result.requestVideoAccess = []() -> QCoro::Task<bool> { co_return true; };
        result.attachedCameras = [this] { return listing(this); };
        return result;
    }
};

// Every probe the editor's queue runs, by key; each answers at once.
struct ProbeLog {
    QStringList keys;
    CameraStreamProbeQueue::Prober prober()
    {
        return [this](CameraStreamProbeJob job, double, std::optional<double>,
                      std::shared_ptr<CameraStreamProbe::Cancellation>) -> QCoro::Task<CameraStreamProbeResult> {
            keys.append(job.key);
            CameraStreamProbeResult result;
            result.error = QStringLiteral("probed");
            co_return result;
        };
    }
};

inline OnvifProfile profile(const QString& token, const QString& name = {})
{
    OnvifProfile value;
    value.token = token;
    if (!name.isEmpty())
        value.name = name;
    value.encoding = QStringLiteral("H264");
    value.width = 640;
    value.height = 360;
    return value;
}

inline OnvifInspection inspection(const QString& endpoint, QList<OnvifProfile> profiles,
                                  const std::optional<QString>& serial = std::nullopt)
{
    OnvifInspection value;
    value.endpoint = QUrl(endpoint);
    value.mediaURL = QUrl(QString(endpoint).replace(QStringLiteral("device_service"), QStringLiteral("media_service")));
    value.deviceIdentity = CameraDeviceIdentity::make(std::nullopt, QStringLiteral("Maker"), QStringLiteral("Model"),
                                                      std::nullopt, serial, std::nullopt, {});
    value.profiles = std::move(profiles);
    return value;
}

inline UniFiProtectCameraChannelConfig channel(std::int64_t id, bool rtsp, const QString& name = {})
{
    UniFiProtectCameraChannelConfig value;
    value.id = id;
    value.name = name.isEmpty() ? QStringLiteral("Channel %1").arg(id) : name;
    value.isRtspEnabled = rtsp;
    if (rtsp)
        value.rtspAlias = QStringLiteral("alias%1").arg(id);
    value.width = 1920 / (id + 1);
    value.height = 1080 / (id + 1);
    return value;
}

inline UniFiProtectSystemRecord uniFiSystem()
{
    UniFiProtectSystemRecord system;
    system.id = QUuid::fromString(u"11111111-0000-4000-8000-000000000001");
    system.name = QStringLiteral("Console");
    system.host = QStringLiteral("127.0.0.1");
    return system;
}

inline UniFiProtectCameraCandidate uniFiCandidate(const QString& cameraID, QList<UniFiProtectCameraChannelConfig> channels)
{
    UniFiProtectCameraCandidate candidate;
    candidate.system = uniFiSystem();
    candidate.camera.id = cameraID;
    candidate.camera.name = QStringLiteral("Protect ") + cameraID;
    for (const auto& item : channels) {
        candidate.camera.channels.append(item);
        candidate.streams.append(UniFiProtectStreamOption{candidate.camera, item});
    }
    for (auto& stream : candidate.streams)
        stream.camera = candidate.camera;
    return candidate;
}

inline RhombusOrganizationRecord rhombusOrganization()
{
    RhombusOrganizationRecord organization;
    organization.id = QUuid::fromString(u"22222222-0000-4000-8000-000000000002");
    organization.name = QStringLiteral("Org");
    organization.apiKey = QStringLiteral("key");
    return organization;
}

inline RhombusCameraCandidate rhombusCandidate(const QString& uuid, QList<RhombusStreamQuality> qualities)
{
    RhombusCameraCandidate candidate;
    candidate.organization = rhombusOrganization();
    candidate.camera.uuid = uuid;
    candidate.camera.name = QStringLiteral("Rhombus ") + uuid;
    for (auto quality : qualities)
        candidate.streams.append(RhombusStreamOption{
            quality, QUrl(QStringLiteral("rtsp://10.0.0.9/%1/%2").arg(uuid, rawValue(quality)))});
    return candidate;
}

inline DiscoveredOnvifCamera discovered(const QString& name, const QString& url, const QString& reference,
                                        const std::optional<QString>& serial = std::nullopt)
{
    DiscoveredOnvifCamera camera;
    camera.id = reference;
    camera.name = name;
    camera.serviceURL = QUrl(url);
    camera.deviceIdentity =
        CameraDeviceIdentity::make(reference, std::nullopt, std::nullopt, std::nullopt, serial, std::nullopt, {});
    return camera;
}

template <typename T>
T finished(const QFuture<T>& future)
{
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

// A camera catalog on a fresh database, the two system catalogs, fake devices and an editor.
class CameraEditorTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        model.reset();
        ManagedSpaceWriteLock::engage(std::nullopt);
    }

    std::shared_ptr<DefaultsDatabase> openDatabase()
    {
        auto db = DefaultsDatabase::open(temporaryHome() + QStringLiteral("/config/Orlentis/defaults.sqlite"));
        EXPECT_TRUE(db);
        return db ? *db : nullptr;
    }

    CameraEditorModel& makeModel(std::optional<CameraRecord> camera = std::nullopt, bool embedded = true)
    {
        CameraEditorModel::Inputs inputs;
        inputs.catalog = &catalog;
        inputs.uniFiSystemCatalog = &uniFiCatalog;
        inputs.rhombusCatalog = &rhombusCatalog;
        inputs.camera = std::move(camera);
        inputs.onSaved = [this](const QUuid& id) { saved.append(id); };
        if (embedded)
            inputs.onClose = [this](bool afterSave) { closes.append(afterSave); };
        inputs.connections = fakes.connections();
        inputs.prober = probes.prober();
        model = std::make_unique<CameraEditorModel>(std::move(inputs));
        return *model;
    }

    CameraRecord stored(CameraRecord record)
    {
        EXPECT_TRUE(finished(catalog.upsert(record)));
        for (const auto& camera : catalog.cameras())
            if (camera.id == record.id)
                return camera;
        return record;
    }

    std::shared_ptr<DefaultsDatabase> db = openDatabase();
    std::shared_ptr<OfflineDefaultsStore> store = std::make_shared<OfflineDefaultsStore>(db);
    CameraSnapshotStore snapshots{temporaryHome() + QStringLiteral("/cache/Orlentis/CameraSnapshots")};
    CameraCatalog catalog{SpaceStore{store, kEditorSpace}, &snapshots};
    UniFiProtectSystemCatalog uniFiCatalog{SpaceStore{store, kEditorSpace}};
    RhombusOrganizationCatalog rhombusCatalog{SpaceStore{store, kEditorSpace}};
    FakeConnections fakes;
    ProbeLog probes;
    QList<QUuid> saved;
    QList<bool> closes;
    std::unique_ptr<CameraEditorModel> model;
};

} // namespace orlentis::test
