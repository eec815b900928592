#pragma once

#include "AttachedCameras/AttachedCameraDevice.h"
#include "CameraONVIF/OnvifClient.h"
#include "CameraONVIF/OnvifInspection.h"
#include "CameraProtect/UniFiProtectCameraCandidate.h"
#include "CameraProtect/UniFiProtectSessionRegistry.h"
#include "CameraRhombus/RhombusSessionRegistry.h"
#include "Models/OrlentisError.h"
#include "Models/RhombusOrganizationRecord.h"
#include "Models/UniFiProtectCameraReference.h"
#include "Models/UniFiProtectSystemRecord.h"
#include "OrlentisAccounts/DeviceDescription.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orlentis {

// How the camera editor reaches devices and camera systems. The host passes `standard()`; tests
// stand in with scripted answers. Every operation is called on the main thread; the editor
// keeps the value for its lifetime, so an operation may capture what it needs.
struct CameraSetupConnections {
    using UniFiCameraResult = std::expected<std::optional<UniFiProtectCameraCandidate>, OrlentisError>;
    using UniFiEnableResult = std::expected<void, OrlentisError>;
    using RhombusCameraLists = QList<RhombusSessionRegistry::CameraListResult>;

    // The SOAP client of one device service with the typed credentials; it sends nothing yet.
    std::function<std::shared_ptr<OnvifClient>(QUrl endpoint, QString username, QString password)> onvifClient;
    // Reads the device's clock, capabilities, profiles and information through the client.
    std::function<QCoro::Task<OnvifClient::Result<OnvifInspection>>(std::shared_ptr<OnvifClient> client)> onvifInspect;
    // The current candidate of a stored Protect camera in its console; none when the console no
    // longer lists it.
    std::function<QCoro::Task<UniFiCameraResult>(UniFiProtectCameraReference reference, UniFiProtectSystemRecord system,
                                                 UniFiProtectCameraLookupKind lookup)>
        uniFiCamera;
    // The camera lists of the consoles as they change (see UniFiProtectCameraListFeed): connect,
    // then start it; destroying it stops the work that feeds it.
    std::function<std::unique_ptr<UniFiProtectCameraListFeed>(QList<UniFiProtectSystemRecord> systems, bool forceRefresh,
                                                              bool retryAuthentication)>
        uniFiCameraLists;
    // Asks the console to create the camera's high-quality stream; the error is the finished sentence.
    std::function<QCoro::Task<UniFiEnableResult>(UniFiProtectSystemRecord system, QString cameraID)> uniFiEnableStream;
    // One outcome per organization: its camera candidates or why they could not be listed.
    std::function<QCoro::Task<RhombusCameraLists>(QList<RhombusOrganizationRecord> organizations, bool forceRefresh,
                                                  bool retryAuthentication)>
        rhombusCameras;
    // This computer as a camera host; the error is the finished sentence.
    std::function<std::expected<DeviceDescription, QString>()> hostDevice;
    // Asks for camera access where the platform has such a thing.
    std::function<QCoro::Task<bool>()> requestVideoAccess;
    // The attached cameras, listed off the main thread.
    std::function<QCoro::Task<std::vector<AttachedCameraDevice>>()> attachedCameras;

    // The real devices: OnvifClient, the process-wide Protect and Rhombus registries, this
    // computer's identity and its capture devices.
    static CameraSetupConnections standard();
};

} // namespace orlentis
