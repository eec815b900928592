#pragma once

#include "CameraONVIF/XmlElement.h"

#include <QString>

#include <optional>

namespace orlentis {

// The PTZ configuration of a media profile: the node and the coordinate spaces its moves use.
struct OnvifPTZConfiguration {
    QString token;
    std::optional<QString> nodeToken;
    std::optional<QString> continuousPanTiltSpace;
    std::optional<QString> continuousZoomSpace;
    std::optional<QString> relativePanTiltSpace;
    std::optional<QString> absolutePanTiltSpace;
    std::optional<double> defaultTimeout; // seconds

    // Nothing when the element has no token, or only white space as token.
    static std::optional<OnvifPTZConfiguration> from(const XmlElement& element);
    // An xs:duration ("PT10S", "PT1M30.5S", "P1DT2H") in seconds; nothing when unreadable.
    static std::optional<double> durationSeconds(const QString& text);

    bool operator==(const OnvifPTZConfiguration&) const = default;
};

} // namespace orlentis
