#pragma once

#include "Models/UniFiProtectSystemIdentity.h"

#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace orlentis {

// The link of a camera record to one camera, and one stream channel, of a UniFi Protect console.
// `make` normalises; the decoder keeps stored values exactly.
struct UniFiProtectCameraReference {
    QUuid systemID;
    std::optional<UniFiProtectSystemIdentity> systemIdentity;
    QString cameraID;
    std::optional<QString> cameraMAC;
    QString cameraName;
    std::optional<QString> cameraHost;
    std::optional<std::int64_t> channelID;
    std::optional<QString> channelName;
    std::optional<QString> rtspAlias;
    std::optional<QString> streamURL;
    std::optional<std::int64_t> videoWidth;
    std::optional<std::int64_t> videoHeight;

    static UniFiProtectCameraReference make(
        const QUuid& systemID, const std::optional<UniFiProtectSystemIdentity>& systemIdentity, const QString& cameraID,
        const std::optional<QString>& cameraMAC, const QString& cameraName, const std::optional<QString>& cameraHost,
        std::optional<std::int64_t> channelID, const std::optional<QString>& channelName,
        const std::optional<QString>& rtspAlias, const std::optional<QString>& streamURL,
        std::optional<std::int64_t> videoWidth, std::optional<std::int64_t> videoHeight);

    // unifi-protect://<system id in lower case>/<cameraID>[?channel=<n>]
    QString endpointString() const;
    // A usable RTSP alias, or any stream URL.
    bool hasUsableRTSPReference() const;
    // Same camera: same system and camera identifier, or the same console (identity) and a
    // usable, equal camera MAC address.
    bool matches(const UniFiProtectCameraReference& other) const;

    QJsonObject toJson() const;
    static nimbra::json::Decoded<UniFiProtectCameraReference> fromJson(const QJsonObject& object);

    bool operator==(const UniFiProtectCameraReference&) const = default;
};

} // namespace orlentis
