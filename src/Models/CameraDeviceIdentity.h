#pragma once

#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace orlentis {

// What an ONVIF device reports about itself. `make`, the decoder and `merged` keep every text
// trimmed and non-empty (blank values become absent, blank scopes are dropped); assigning a
// field stores it unchanged.
struct CameraDeviceIdentity {
    std::optional<QString> onvifEndpointReference;
    std::optional<QString> manufacturer;
    std::optional<QString> model;
    std::optional<QString> firmwareVersion;
    std::optional<QString> serialNumber;
    std::optional<QString> hardwareID;
    QStringList discoveryScopes;

    static CameraDeviceIdentity make(std::optional<QString> onvifEndpointReference, std::optional<QString> manufacturer,
                                     std::optional<QString> model, std::optional<QString> firmwareVersion,
                                     std::optional<QString> serialNumber, std::optional<QString> hardwareID,
                                     QStringList discoveryScopes);

    bool isEmpty() const;
    bool hasOnvifEndpointReference() const;
    // A usable endpoint reference or serial number.
    bool hasStableIdentifier() const;
    // The other's present values win; scopes are joined without case-insensitive repeats.
    CameraDeviceIdentity merged(const std::optional<CameraDeviceIdentity>& other) const;
    // Same device: by endpoint reference when both are usable, else by serial number.
    bool matches(const std::optional<CameraDeviceIdentity>& other) const;

    QJsonObject toJson() const;
    static nimbra::json::Decoded<CameraDeviceIdentity> fromJson(const QJsonObject& object);

    bool operator==(const CameraDeviceIdentity&) const = default;
};

// One sighting of an ONVIF device: where it was seen and what it said about itself.
struct CameraDeviceObservation {
    QString endpoint;
    CameraDeviceIdentity identity;
    bool operator==(const CameraDeviceObservation&) const = default;
};

} // namespace orlentis
