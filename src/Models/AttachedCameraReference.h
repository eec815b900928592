#pragma once

#include "Models/AttachedCameraFormat.h"

#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace orlentis {

// The link of a camera record to a capture device attached to one of the user's computers.
// Fields are stored as given: neither the initializer nor the decoder trims or defaults a
// present value.
struct AttachedCameraReference {
    QString hostDeviceID;
    QString hostDeviceName = QStringLiteral("Unknown device");
    QString captureDeviceID;
    QString cameraName = QStringLiteral("Attached camera");
    std::optional<AttachedCameraFormat> format;
    bool audioEnabled = false;

    // Both identifiers are non-blank.
    bool isValid() const;
    // Valid, and attached to exactly this device (no trimming, no case folding).
    bool belongsTo(const QString& hostDeviceID) const;
    // "<camera> on <host>", or "on another device" when the host name is empty.
    QString displayName() const;
    // orlentis-attached://camera/v1?host=<hostDeviceID>&camera=<captureDeviceID>, percent-encoded.
    QString endpointString() const;

    QJsonObject toJson() const;
    static nimbra::json::Decoded<AttachedCameraReference> fromJson(const QJsonObject& object);

    bool operator==(const AttachedCameraReference&) const = default;
};

} // namespace orlentis
