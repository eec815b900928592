// Drives the camera editor's model through random sequences of edits, kind switches, discovery
// picks, connects, lookups, finds and saves, with device answers arriving in any order.
// Invariants: nothing crashes, a stored camera's endpoint is the normalized form of its kind, and
// nothing is written once the user cancelled.
// fuzz-link: OrlentisEditor
#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraPersistence/RhombusOrganizationCatalog.h"
#include "CameraPersistence/UniFiProtectSystemCatalog.h"
#include "Models/CameraEndpointNormalizer.h"
#include "OrlentisEditor/CameraEditorModel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <fuzzer/FuzzedDataProvider.h>

#include <coroutine>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace orlentis;

namespace {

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

struct World {
    QTemporaryDir folder;
    std::shared_ptr<OfflineDefaultsStore> store;
    std::unique_ptr<CameraSnapshotStore> snapshots;
    std::unique_ptr<CameraCatalog> catalog;
    std::unique_ptr<UniFiProtectSystemCatalog> uniFi;
    std::unique_ptr<RhombusOrganizationCatalog> rhombus;
};

World& world()
{
    static World* made = [] {
        auto* w = new World;
        auto db = DefaultsDatabase::open(w->folder.path() + QStringLiteral("/defaults.sqlite"));
        if (!db)
            std::abort();
        w->store = std::make_shared<OfflineDefaultsStore>(*db);
        const SpaceID space(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301"));
        w->snapshots = std::make_unique<CameraSnapshotStore>(w->folder.path() + QStringLiteral("/snapshots"));
        w->catalog = std::make_unique<CameraCatalog>(SpaceStore{w->store, space}, w->snapshots.get());
        w->uniFi = std::make_unique<UniFiProtectSystemCatalog>(SpaceStore{w->store, space});
        w->rhombus = std::make_unique<RhombusOrganizationCatalog>(SpaceStore{w->store, space});
        return w;
    }();
    return *made;
}

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// An answer, held back until the input opens its gate when it has one.
template <typename T>
QCoro::Task<T> answer(T value, std::shared_ptr<Gate> held)
{
    if (held)
        co_await held->wait();
    co_return value;
}

// Probes answer at once: the queue's order and caching are what is exercised.
QCoro::Task<CameraStreamProbeResult> probeNothing(CameraStreamProbeJob, double, std::optional<double>,
                                                  std::shared_ptr<CameraStreamProbe::Cancellation>)
{
    co_return CameraStreamProbeResult{};
}

// Answers held back until the input opens them.
struct Script {
    FuzzedDataProvider* data = nullptr;
    std::vector<std::shared_ptr<Gate>> gates;

    std::shared_ptr<Gate> gate()
    {
        auto made = std::make_shared<Gate>();
        gates.push_back(made);
        return made;
    }
};

const QStringList kTexts = {
    QString(), QStringLiteral("   "), QStringLiteral("10.11.12.13:80"), CameraEditorModel::kONVIFPlaceholder,
    CameraEditorModel::kRTSPPlaceholder, CameraEditorModel::kUniFiProtectPlaceholder, CameraEditorModel::kRhombusPlaceholder,
    QStringLiteral("192.168.1.5"), QStringLiteral("http://192.168.1.5/onvif/device_service"),
    QStringLiteral("rtsp://u:p@192.168.1.5:8554/live?token=x"), QStringLiteral("HTTP://[fe80::1%25eth0]:8080/"),
    QStringLiteral("://"), QStringLiteral("cam:+99999999999999999999"), QStringLiteral("high"), QStringLiteral("low"),
    QStringLiteral("Profile_1"), QStringLiteral("+1"), QStringLiteral("-0"), QStringLiteral("\xD800x")};

QString text(FuzzedDataProvider& data)
{
    if (data.ConsumeBool())
        return kTexts[data.ConsumeIntegralInRange<qsizetype>(0, kTexts.size() - 1)];
    const std::string bytes = data.ConsumeRandomLengthString(48);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

OnvifProfile profile(FuzzedDataProvider& data)
{
    OnvifProfile made;
    made.token = data.ConsumeBool() ? QStringLiteral("Profile_%1").arg(data.ConsumeIntegralInRange(0, 3)) : text(data);
    if (data.ConsumeBool())
        made.name = text(data);
    made.encoding = text(data);
    return made;
}

UniFiProtectCameraCandidate uniFiCandidate(FuzzedDataProvider& data)
{
    UniFiProtectCameraCandidate candidate;
    candidate.system.id = QUuid::fromString(u"11111111-0000-4000-8000-000000000001");
    candidate.camera.id = text(data);
    candidate.camera.name = text(data);
    const int count = data.ConsumeIntegralInRange(0, 40);
    for (int i = 0; i < count; ++i) {
        UniFiProtectCameraChannelConfig channel;
        channel.id = data.ConsumeIntegralInRange<std::int64_t>(-2, 5);
        channel.isRtspEnabled = data.ConsumeBool();
        if (data.ConsumeBool())
            channel.rtspAlias = text(data);
        if (data.ConsumeBool())
            channel.bitrate = data.ConsumeIntegral<std::int64_t>();
        candidate.camera.channels.append(channel);
        candidate.streams.append(UniFiProtectStreamOption{candidate.camera, channel});
    }
    return candidate;
}

RhombusCameraCandidate rhombusCandidate(FuzzedDataProvider& data)
{
    RhombusCameraCandidate candidate;
    candidate.organization.id = QUuid::fromString(u"22222222-0000-4000-8000-000000000002");
    candidate.camera.uuid = data.ConsumeBool() ? QStringLiteral("a") : text(data);
    if (data.ConsumeBool())
        candidate.camera.serialNumber = text(data);
    if (data.ConsumeBool())
        candidate.streams.append(RhombusStreamOption{RhombusStreamQuality::high, QUrl(text(data))});
    if (data.ConsumeBool())
        candidate.streams.append(RhombusStreamOption{RhombusStreamQuality::low, QUrl(text(data))});
    return candidate;
}

std::optional<CameraRecord> existingCamera(FuzzedDataProvider& data)
{
    const auto& cameras = world().catalog->cameras();
    if (cameras.isEmpty() || !data.ConsumeBool())
        return std::nullopt;
    return cameras[data.ConsumeIntegralInRange<qsizetype>(0, cameras.size() - 1)];
}

// A stored camera's endpoint is exactly what its kind stores.
void checkStored(const CameraRecord& record)
{
    switch (record.kind) {
    case CameraConnectionKind::onvif: {
        const auto url = CameraEndpointNormalizer::onvifURL(record.endpoint);
        check(url && url->toString() == record.endpoint && record.endpoint != CameraEditorModel::kONVIFPlaceholder);
        check(!record.uniFiProtect && !record.rhombus && !record.attachedCamera);
        break;
    }
    case CameraConnectionKind::rtsp: {
        const auto url = CameraEndpointNormalizer::rtspURL(record.endpoint, record.username, record.password);
        check(url && url->toString() == record.endpoint);
        check(!record.profileToken && !record.deviceIdentity && !record.uniFiProtect && !record.rhombus);
        break;
    }
    case CameraConnectionKind::uniFiProtect:
        check(record.uniFiProtect && record.endpoint == record.uniFiProtect->endpointString());
        check(record.username.isEmpty() && record.password.isEmpty() && !record.rhombus && !record.profileToken);
        break;
    case CameraConnectionKind::rhombus:
        check(record.rhombus && record.endpoint == record.rhombus->endpointString());
        check(record.username.isEmpty() && !record.useSRTP && !record.uniFiProtect);
        break;
    case CameraConnectionKind::attached:
        check(record.attachedCamera && record.attachedCamera->isValid()
              && record.endpoint == record.attachedCamera->endpointString());
        check(record.username.isEmpty() && !record.useSRTP);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QCoreApplication application(*argc, *argv);
    world();
    return 0;
}

// A probe run sleeps out its gap after its editor is gone and ends on its own; the last input's
// run is let finish before the process exits, so it is not taken for a leak.
static void drainProbeRuns()
{
    const QDeadlineTimer deadline(CameraStreamProbeQueue::kEditorGap + std::chrono::milliseconds(200));
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    World& w = world();
    static const bool drainsAtExit = (std::atexit(drainProbeRuns), true);
    (void)drainsAtExit;
    Script script;
    script.data = &data;

    std::vector<AttachedCameraDevice> devices;
    std::shared_ptr<Gate> listingGate;
    QList<QUuid> saved;

    CameraSetupConnections connections;
    connections.onvifClient = [](QUrl endpoint, QString username, QString password) {
        return std::make_shared<OnvifClient>(std::move(endpoint), std::move(username), std::move(password));
    };
    connections.onvifInspect = [&script, &data](std::shared_ptr<OnvifClient> client) {
        OnvifClient::Result<OnvifInspection> result = std::unexpected(OrlentisError::failed(QStringLiteral("refused")));
        if (data.ConsumeBool()) {
            OnvifInspection inspection;
            inspection.endpoint = data.ConsumeBool() ? client->endpoint() : QUrl(text(data));
            inspection.mediaURL = QUrl(text(data));
            const int count = data.ConsumeIntegralInRange(0, 40);
            for (int i = 0; i < count; ++i)
                inspection.profiles.append(profile(data));
            result = inspection;
        }
        auto gate = data.ConsumeBool() ? script.gate() : nullptr;
        return answer(std::move(result), std::move(gate));
    };
    connections.uniFiCamera = [&script, &data](UniFiProtectCameraReference, UniFiProtectSystemRecord,
                                               UniFiProtectCameraLookupKind) {
        CameraSetupConnections::UniFiCameraResult result = std::optional<UniFiProtectCameraCandidate>();
        const int choice = data.ConsumeIntegralInRange(0, 2);
        if (choice == 0)
            result = std::unexpected(OrlentisError::failed(text(data)));
        else if (choice == 1)
            result = std::optional(uniFiCandidate(data));
        auto gate = data.ConsumeBool() ? script.gate() : nullptr;
        return answer(std::move(result), std::move(gate));
    };
    connections.rhombusCameras = [&script, &data](QList<RhombusOrganizationRecord>, bool, bool) {
        CameraSetupConnections::RhombusCameraLists result;
        if (data.ConsumeBool())
            result.append(RhombusOrganizationCameraError{RhombusOrganizationRecord{}, text(data)});
        if (data.ConsumeBool())
            result.append(RhombusOrganizationCameraSnapshot{RhombusOrganizationRecord{}, {rhombusCandidate(data)}});
        auto gate = data.ConsumeBool() ? script.gate() : nullptr;
        return answer(std::move(result), std::move(gate));
    };
    connections.hostDevice = [&data]() -> std::expected<DeviceDescription, QString> {
        if (data.ConsumeBool())
            return std::unexpected(QStringLiteral("no identifier"));
        return DeviceDescription{QStringLiteral("host-1"), {}, {}, {}, QStringLiteral("Host")};
    };
    connections.requestVideoAccess = [&data]() {
        return answer(data.ConsumeBool(), nullptr);
    };
    connections.attachedCameras = [&script, &devices, &data]() {
        auto gate = data.ConsumeBool() ? script.gate() : nullptr;
        return answer(devices, std::move(gate));
    };

    CameraEditorModel::Inputs inputs;
    inputs.catalog = w.catalog.get();
    inputs.uniFiSystemCatalog = w.uniFi.get();
    inputs.rhombusCatalog = w.rhombus.get();
    inputs.camera = existingCamera(data);
    inputs.onSaved = [&saved](const QUuid& id) { saved.append(id); };
    if (data.ConsumeBool())
        inputs.onClose = [](bool) {};
    inputs.connections = connections;
    inputs.prober = &probeNothing;
    auto model = std::make_unique<CameraEditorModel>(std::move(inputs));

    std::optional<qsizetype> camerasAtCancel;
    int operations = 0;
    while (data.remaining_bytes() > 0 && operations++ < 64) {
        switch (data.ConsumeIntegralInRange(0, 27)) {
        case 0: model->setName(text(data)); break;
        case 1: model->setKind(kAllCameraConnectionKinds[data.ConsumeIntegralInRange(0, 4)]); break;
        case 2: model->setEndpointDraft(text(data)); break;
        case 3: model->setUsername(text(data)); break;
        case 4: model->setPassword(text(data)); break;
        case 5: {
            const int field = data.ConsumeIntegralInRange(0, 3);
            model->setFocusedField(field == 3 ? std::nullopt
                                              : std::optional(static_cast<CameraEditorModel::EditingField>(field)));
            break;
        }
        case 6: model->commitEndpointDraft(data.ConsumeBool()); break;
        case 7: model->finishEditing([&] { model->connectONVIF(); }); break;
        case 8:
            if (!script.gates.empty()) {
                const auto index = data.ConsumeIntegralInRange<std::size_t>(0, script.gates.size() - 1);
                script.gates[index]->open();
            }
            break;
        case 9: {
            DiscoveredOnvifCamera camera;
            camera.id = text(data);
            camera.name = text(data);
            camera.serviceURL = QUrl(text(data));
            camera.deviceIdentity = CameraDeviceIdentity::make(camera.id, std::nullopt, std::nullopt, std::nullopt,
                                                               text(data), std::nullopt, {});
            model->applyDiscoveredONVIFCamera(camera);
            break;
        }
        case 10:
            model->applyScannedRTSPService(LocalPortScanResult{text(data), data.ConsumeIntegral<std::uint16_t>(), text(data), {}});
            break;
        case 11: model->applyUniFiProtectCamera(uniFiCandidate(data)); break;
        case 12: model->applyRhombusCamera(rhombusCandidate(data)); break;
        case 13: model->loadUniFiProtectStreamsForCurrentCamera(data.ConsumeBool()); break;
        case 14: model->appear(); break;
        case 15: model->disappear(); break;
        case 16: model->selectONVIFStream(data.ConsumeBool() ? std::optional(text(data)) : std::nullopt); break;
        case 17: model->selectUniFiProtectStream(data.ConsumeBool() ? std::optional(text(data)) : std::nullopt); break;
        case 18: model->selectRhombusStream(data.ConsumeBool() ? std::optional(text(data)) : std::nullopt); break;
        case 19: model->finishEditing([&] { model->save(); }); break;
        case 20:
            if (!model->isSaving())
                camerasAtCancel = w.catalog->cameras().size();
            model->close();
            break;
        case 21: model->attachedCamerasDidChange(); break;
        case 22: model->findAttachedCameras(data.ConsumeBool()); break;
        case 23:
            devices.push_back(AttachedCameraDevice{text(data), text(data), {AttachedCameraFormat{640, 360, 30}}});
            break;
        case 24:
            if (!model->attachedDevices().empty())
                model->selectAttachedDevice(
                    model->attachedDevices()[data.ConsumeIntegralInRange<std::size_t>(0, model->attachedDevices().size() - 1)]);
            break;
        case 25: QCoreApplication::processEvents(); break;
        case 26: model->openDiscovery(); break;
        case 27: {
            // Derived values read as a view would, including the stream lists.
            (void)model->hasUnsavedChanges();
            (void)model->guidanceText();
            (void)model->rtspScanPort();
            (void)model->onvifStreamOptions();
            (void)model->uniFiProtectStreamOptions();
            (void)model->rhombusStreamOptions();
            (void)model->credentialsNote();
            break;
        }
        }
    }

    // Every held answer arrives, in order, and a running save finishes.
    for (std::size_t index = 0; index < script.gates.size(); ++index)
        script.gates[index]->open();
    const QDeadlineTimer deadline(10000);
    while (model->isSaving() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    check(!model->isSaving());

    for (const QUuid& id : saved) {
        const auto& cameras = w.catalog->cameras();
        const auto found = std::ranges::find(cameras, id, &CameraRecord::id);
        check(found != cameras.end());
        checkStored(*found);
    }
    if (camerasAtCancel)
        check(w.catalog->cameras().size() == *camerasAtCancel);

    model->disappear();
    model.reset();
    // The library stays small so that inputs stay cheap.
    if (w.catalog->cameras().size() > 20) {
        for (const CameraRecord& record : QList<CameraRecord>(w.catalog->cameras())) {
            auto removing = w.catalog->remove(record);
            while (!removing.isFinished())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }
    return 0;
}
