#pragma once

#include "CameraONVIF/OnvifPTZConfiguration.h"
#include "CameraONVIF/XmlElement.h"
#include "Models/PTZController.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace orlentis {

// One PTZ node of a device: what its mechanism can do.
struct OnvifPTZNode {
    QString token;
    std::optional<QString> name;
    std::optional<std::int64_t> maximumPresets;
    std::optional<bool> homeSupported;
    bool supportsContinuousPanTilt = false;
    bool supportsContinuousZoom = false;

    // Nothing for a node without a token.
    static std::optional<OnvifPTZNode> from(const XmlElement& element);
    // Every PTZNode below the root of a GetNodes answer, in document order.
    static QList<OnvifPTZNode> nodes(const XmlElement& root);

    bool operator==(const OnvifPTZNode&) const = default;
};

// The answer of GetStatus, values as the camera reports them.
struct OnvifPTZStatus {
    std::optional<double> pan;
    std::optional<double> tilt;
    std::optional<double> zoom;
    std::optional<QString> moveStatus;

    static OnvifPTZStatus from(const XmlElement& root);
    bool operator==(const OnvifPTZStatus&) const = default;
};

// The resolved PTZ service of one camera: where requests go and which profile they name.
struct OnvifPTZService {
    QUrl url;
    QString profileToken;
    OnvifPTZConfiguration configuration;
    std::optional<OnvifPTZNode> node;

    // From the node when there is one, else from the configuration's spaces.
    PTZCapabilities capabilities() const;

    bool operator==(const OnvifPTZService&) const = default;
};

// The presets of a GetPresets answer, one per token, in document order.
QList<PTZPreset> ptzPresets(const XmlElement& root);
std::optional<PTZPreset> ptzPreset(const XmlElement& element, QSet<QString>& seenTokens);
// An attribute read as a C-locale number; absent when the element or attribute is missing or unreadable.
std::optional<double> doubleAttribute(QStringView name, const std::optional<XmlElement>& element);

} // namespace orlentis
