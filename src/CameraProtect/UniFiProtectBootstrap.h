#pragma once

#include "CameraProtect/UniFiProtectCameraConfig.h"
#include "Models/UniFiProtectSystemIdentity.h"
#include "NimbraCore/Json.h"

#include <QByteArrayView>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace orlentis {

// The console itself, as its bootstrap document describes it.
struct UniFiProtectNVRConfig {
    struct Ports {
        std::optional<std::int64_t> rtsp;
        std::optional<std::int64_t> rtsps;
        std::optional<std::int64_t> https;
        bool operator==(const Ports&) const = default;
    };

    std::optional<QString> id;
    std::optional<QString> hardwareId;
    std::optional<QString> host;
    std::optional<QString> hostShortname;
    std::optional<QStringList> hosts;
    std::optional<QString> mac;
    std::optional<QString> name;
    Ports ports;
    std::optional<QString> type;
    std::optional<QString> version;
    std::optional<QString> firmwareVersion;

    UniFiProtectSystemIdentity identity() const;

    QJsonObject toJson() const;
    static nimbra::json::Decoded<UniFiProtectNVRConfig> fromJson(const QJsonObject& object);
    bool operator==(const UniFiProtectNVRConfig&) const = default;
};

// The console's bootstrap document: the console and its cameras, in document order.
struct UniFiProtectBootstrap {
    std::optional<QString> lastUpdateId;
    UniFiProtectNVRConfig nvr;
    QList<UniFiProtectCameraConfig> cameras;

    QJsonObject toJson() const;
    static nimbra::json::Decoded<UniFiProtectBootstrap> fromJson(const QJsonObject& object);
    static nimbra::json::Decoded<UniFiProtectBootstrap> decode(QByteArrayView body);
};

} // namespace orlentis
