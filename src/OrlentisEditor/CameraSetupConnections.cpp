#include "OrlentisEditor/CameraSetupConnections.h"

#include "AttachedCameras/AttachedCameraDiscovery.h"
#include "NimbraCore/BundleInfo.h"
#include "OrlentisAccounts/DeviceIdentity.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace orlentis {

namespace {

QCoro::Task<OnvifClient::Result<OnvifInspection>> inspectDevice(std::shared_ptr<OnvifClient> client)
{
    co_return co_await client->inspect();
}

QCoro::Task<CameraSetupConnections::UniFiCameraResult> lookUpUniFiCamera(UniFiProtectCameraReference reference,
                                                                         UniFiProtectSystemRecord system,
                                                                         UniFiProtectCameraLookupKind lookup)
{
    co_return co_await UniFiProtectSessionRegistry::shared().cameraCandidate(std::move(reference), std::move(system), lookup);
}

QCoro::Task<CameraSetupConnections::UniFiEnableResult> enableUniFiStream(UniFiProtectSystemRecord system, QString cameraID)
{
    const auto enabled = co_await UniFiProtectSessionRegistry::shared().client(system)->enableStream(std::move(cameraID));
    if (!enabled)
        co_return std::unexpected(enabled.error().asOrlentisError());
    co_return CameraSetupConnections::UniFiEnableResult{};
}

QCoro::Task<CameraSetupConnections::RhombusCameraLists> listRhombusCameras(QList<RhombusOrganizationRecord> organizations,
                                                                           bool forceRefresh, bool retryAuthentication)
{
    co_return co_await RhombusSessionRegistry::shared().cameraCandidates(std::move(organizations), forceRefresh,
                                                                         retryAuthentication);
}

QCoro::Task<std::vector<AttachedCameraDevice>> listAttachedCameras()
{
    // Listing may block while the devices answer: it runs on the thread pool.
    auto listing = QtConcurrent::run([] { return AttachedCameraDiscovery::cameras(); });
    co_return co_await listing;
}

} // namespace

CameraSetupConnections CameraSetupConnections::standard()
{
    CameraSetupConnections connections;
    connections.onvifClient = [](QUrl endpoint, QString username, QString password) {
        return std::make_shared<OnvifClient>(std::move(endpoint), std::move(username), std::move(password));
    };
    connections.onvifInspect = &inspectDevice;
    connections.uniFiCamera = &lookUpUniFiCamera;
    connections.uniFiCameraLists = [](QList<UniFiProtectSystemRecord> systems, bool forceRefresh, bool retryAuthentication) {
        return UniFiProtectSessionRegistry::shared().cameraLists(std::move(systems), forceRefresh, retryAuthentication);
    };
    connections.uniFiEnableStream = &enableUniFiStream;
    connections.rhombusCameras = &listRhombusCameras;
    connections.hostDevice = []() -> std::expected<DeviceDescription, QString> {
        auto description = DeviceIdentity::current(
            nimbra::BundleInfo::mainBundle().identifier.value_or(QStringLiteral("com.tessmor.Orlentis")));
        if (!description)
            return std::unexpected(description.error().description());
        return *description;
    };
    connections.requestVideoAccess = &AttachedCameraDiscovery::requestVideoAccess;
    connections.attachedCameras = &listAttachedCameras;
    return connections;
}

} // namespace orlentis
