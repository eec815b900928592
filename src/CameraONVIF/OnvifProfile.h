#pragma once

#include "CameraONVIF/OnvifPTZConfiguration.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace orlentis {

// The audio encoder of a media profile: kilobits per second and hertz.
struct OnvifAudioEncoder {
    std::optional<QString> encoding;
    std::optional<std::int64_t> bitrate;
    std::optional<std::int64_t> sampleRate;

    bool operator==(const OnvifAudioEncoder&) const = default;
};

// One media profile of a device, as its GetProfiles answer lists it.
struct OnvifProfile {
    QString token;
    std::optional<QString> name;
    std::optional<QString> encoding;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    std::optional<std::int64_t> frameRate;
    std::optional<std::int64_t> bitrate; // kilobits per second
    std::optional<std::int64_t> encodingInterval;
    std::optional<double> quality;
    std::optional<std::int64_t> govLength;
    std::optional<QString> videoProfile;
    std::optional<OnvifAudioEncoder> audio;
    std::optional<QString> videoSourceToken;
    std::optional<QString> videoSourceConfigurationToken;
    std::optional<QString> videoAnalyticsConfigurationToken;
    std::optional<OnvifPTZConfiguration> ptzConfiguration;

    const QString& id() const { return token; }
    // The name as stored, or "Stream" when it is absent or blank.
    QString title() const;
    // "H264 · 1920x1080 · 25 fps · 4096 kbps", each part only when known.
    QString detail() const;

    bool operator==(const OnvifProfile&) const = default;
};

} // namespace orlentis
