#pragma once

#include "CameraProtect/UniFiProtectCameraConfig.h"
#include "Models/UniFiProtectCameraReference.h"
#include "Models/UniFiProtectSystemRecord.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace orlentis {

// One channel of one camera, offered for playing.
struct UniFiProtectStreamOption {
    UniFiProtectCameraConfig camera;
    UniFiProtectCameraChannelConfig channel;

    // Rebuilt from a stored reference; none without a channel id.
    static std::optional<UniFiProtectStreamOption> fromReference(const UniFiProtectCameraReference& reference);

    std::int64_t id() const { return channel.id; }
    QString title() const { return channel.displayName(); }
    // "1920x1080 - 30 fps - RTSP enabled"
    QString detail() const;

    bool operator==(const UniFiProtectStreamOption&) const = default;
};

// A camera of a console offered to the user, with one option per channel.
struct UniFiProtectCameraCandidate {
    UniFiProtectSystemRecord system;
    UniFiProtectCameraConfig camera;
    QList<UniFiProtectStreamOption> streams;

    // Options ordered by channel id, then by title.
    static UniFiProtectCameraCandidate make(const UniFiProtectSystemRecord& system, const UniFiProtectCameraConfig& camera);

    // "<SYSTEM UUID>-<camera id>"
    QString id() const;
    QString displayName() const { return camera.displayName(); }
    // The first usable option, else the first option.
    std::optional<UniFiProtectStreamOption> defaultStream() const;
    UniFiProtectCameraReference reference(std::optional<std::int64_t> channelID) const;

    bool operator==(const UniFiProtectCameraCandidate&) const = default;
};

// What playback needs to open a Protect camera: the address and the console's leaf certificate,
// and the channel it plays as the console names it now (its alias changes when the console restarts).
struct UniFiProtectStreamEndpoint {
    QUrl url;
    std::optional<QByteArray> serverCertificate;
    std::optional<UniFiProtectCameraChannelConfig> channel{};
};

struct UniFiProtectStreamProgress {
    std::int64_t completed = 0;
    std::int64_t total = 0;
    bool operator==(const UniFiProtectStreamProgress&) const = default;
};

} // namespace orlentis
