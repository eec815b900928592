#pragma once

#include "PeerProtocol/CameraPeerJson.h"

#include <vector>

namespace orlentis {

enum class CameraPeerRole { controller, viewer, cameraSource, relay, recorder };
enum class CameraPeerPlatform { iOS, macOS, tvOS, visionOS, server, unknown };
enum class CameraPeerCapability {
    handshake,
    authentication,
    configSync,
    presence,
    mediaRequest,
    mediaControl,
    mediaStatus,
    mediaFrameMetadata,
    jsonSerialization,
    protobufSerialization,
};

QString cameraPeerRoleText(CameraPeerRole role);
std::optional<CameraPeerRole> cameraPeerRoleFromText(QStringView text);
QString cameraPeerPlatformText(CameraPeerPlatform platform);
// Exact: an unknown platform text is an error, never `unknown`.
std::optional<CameraPeerPlatform> cameraPeerPlatformFromText(QStringView text);
QString cameraPeerCapabilityText(CameraPeerCapability capability);
std::optional<CameraPeerCapability> cameraPeerCapabilityFromText(QStringView text);

// A peer's description of itself. The capabilities are an ordered list: order and repeats count.
struct CameraPeerDescriptor {
    static constexpr QStringView kTypeName = u"CameraPeerDescriptor";

    QString id;
    QString displayName;
    CameraPeerRole role = CameraPeerRole::viewer;
    CameraPeerPlatform platform = CameraPeerPlatform::unknown;
    std::optional<QString> appVersion;
    std::optional<QString> buildNumber;
    std::vector<CameraPeerCapability> capabilities;

    nimbra::json::ExactJsonValue toJson() const;
    static CameraPeerDecoded<CameraPeerDescriptor> fromJson(const nimbra::json::ExactJsonValue& json);

    bool operator==(const CameraPeerDescriptor&) const = default;
};

} // namespace orlentis
