#pragma once

#include "NimbraCore/Json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace orlentis {

struct UniFiProtectCameraFeatureFlags {
    std::optional<bool> isPtz;

    QJsonObject toJson() const;
    static nimbra::json::Decoded<UniFiProtectCameraFeatureFlags> fromJson(const QJsonObject& object);
    bool operator==(const UniFiProtectCameraFeatureFlags&) const = default;
};

// One video channel of a Protect camera as the console reports it.
struct UniFiProtectCameraChannelConfig {
    std::optional<std::int64_t> bitrate;
    std::optional<bool> enabled;
    std::optional<std::int64_t> fps;
    std::optional<std::int64_t> height;
    std::int64_t id = 0;
    std::optional<bool> isRtspEnabled;
    std::optional<QString> name;
    std::optional<QString> rtspAlias;
    std::optional<QString> streamURL;
    std::optional<QString> videoId;
    std::optional<std::int64_t> width;

    // The trimmed name, else a non-empty videoId, else "Stream <id>".
    QString displayName() const;
    // RTSP enabled with a non-blank alias, or any stream URL.
    bool isUsableRTSPStream() const;

    QJsonObject toJson() const;
    static nimbra::json::Decoded<UniFiProtectCameraChannelConfig> fromJson(const QJsonObject& object);
    bool operator==(const UniFiProtectCameraChannelConfig&) const = default;
};

// One camera of a Protect console. Channel lists read lossily: a channel that does not decode is
// dropped, not the camera.
struct UniFiProtectCameraConfig {
    QString id;
    std::optional<QString> name;
    std::optional<QString> mac;
    std::optional<QString> host;
    std::optional<QString> type;
    std::optional<bool> isAdopted;
    std::optional<bool> isThirdPartyCamera;
    std::optional<QString> state;
    std::optional<QString> streamIssue;
    std::optional<bool> isConnected;
    std::optional<bool> isMicEnabled;
    std::optional<UniFiProtectCameraFeatureFlags> featureFlags;
    QList<UniFiProtectCameraChannelConfig> channels;

    // The trimmed name, else the first present of type, host and MAC, else the id.
    QString displayName() const;
    // The PTZ flag when set, else whether the model name contains "PTZ".
    bool appearsToBePTZ() const;
    std::optional<bool> isPTZ() const;

    QJsonObject toJson() const;
    static nimbra::json::Decoded<UniFiProtectCameraConfig> fromJson(const QJsonObject& object);
    // Far more cameras than one console manages; entries past it are not read.
    static constexpr qsizetype kMaxCameras = 1024;
    // A JSON array of cameras, keeping those that decode, at most kMaxCameras; fails only when
    // the value is no array.
    static nimbra::json::Decoded<QList<UniFiProtectCameraConfig>> listFromJson(const QJsonValue& value);
    bool operator==(const UniFiProtectCameraConfig&) const = default;
};

} // namespace orlentis
