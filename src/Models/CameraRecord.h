#pragma once

#include "Models/AttachedCameraReference.h"
#include "Models/CameraConnectionKind.h"
#include "Models/CameraDeviceIdentity.h"
#include "Models/CameraOrientation.h"
#include "Models/CameraTransportMode.h"
#include "Models/PTZSpeeds.h"
#include "Models/RhombusCameraReference.h"
#include "Models/UniFiProtectCameraReference.h"

#include "NimbraCore/Date.h"
#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace orlentis {

// One camera of the library. Its JSON form is what the settings store keeps and what LAN sync and
// managed deployment exchange, so keys and defaults are fixed. The camera's credentials are part
// of the record.
struct CameraRecord {
    QUuid id;
    QString name;
    CameraConnectionKind kind = CameraConnectionKind::rtsp;
    // The address in the form the kind prescribes: the normalised RTSP or ONVIF address, or the
    // reference's endpoint text for UniFi Protect, Rhombus and attached cameras.
    QString endpoint;
    QString username;
    QString password;
    std::optional<QString> profileToken;
    std::optional<CameraDeviceIdentity> deviceIdentity;
    std::optional<UniFiProtectCameraReference> uniFiProtect;
    std::optional<RhombusCameraReference> rhombus;
    std::optional<AttachedCameraReference> attachedCamera;
    CameraTransportMode transport = CameraTransportMode::tcp;
    bool useSRTP = false;
    CameraOrientation orientation;
    PTZSpeeds ptzSpeeds;
    nimbra::Date createdAt;
    nimbra::Date updatedAt;

    // Stores every field unchanged, except that an empty device identity becomes absent.
    static CameraRecord make(CameraRecord record);

    // The address for showing to the user: the reference's name for UniFi Protect, Rhombus and
    // attached cameras, else the endpoint with its user shown as "redacted" and no password.
    QString displayEndpoint() const;
    // For logs: a stream address (an RTSP camera's) as scheme://host:port only; another address as
    // displayEndpoint, with every query value redacted too.
    QString redactedEndpoint() const;
    // A live stream opened for one record serves the other: everything that reaches the camera is
    // equal (name, identity, orientation, PTZ speeds and dates do not count).
    bool hasSamePlaybackConnection(const CameraRecord& other) const;
    // Library order by name, then identifier.
    static bool alphabeticalOrder(const CameraRecord& a, const CameraRecord& b);

    QJsonObject toJson() const;
    static nimbra::json::Decoded<CameraRecord> fromJson(const QJsonObject& object);

    bool operator==(const CameraRecord&) const = default;
};

} // namespace orlentis
