#pragma once

#include "CameraProtect/DiscoveredUniFiProtectSystem.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <utility>

namespace orlentis {

// One endpoint worth probing for a Protect console.
struct UniFiProtectProbeTarget {
    QString scheme;
    QString host;
    std::uint16_t port = 0;
    // Why it is tried ("hostname", "configured", "gateway", "port-scan", …); named in the log.
    QString source;

    bool operator==(const UniFiProtectProbeTarget&) const = default;
};

// One HTTP answer of a probed endpoint.
struct UniFiProtectHTTPObservation {
    QUrl url;
    int statusCode = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray data;
};

// The evidence gathered about one endpoint: substring signs of UniFi and Protect in the
// answers' headers and bodies, and the login answers of the Protect API paths.
struct UniFiProtectHTTPFingerprint {
    static constexpr qsizetype kMaximumBodyBytes = 64 * 1024;

    UniFiProtectProbeTarget target;
    int score = 0;
    bool sawProtect = false;
    bool sawUniFi = false;
    bool sawProtectEndpoint = false;
    QString resolvedScheme;
    QString resolvedHost;
    std::uint16_t resolvedPort = 0;

    explicit UniFiProtectHTTPFingerprint(UniFiProtectProbeTarget probed);

    void update(const UniFiProtectHTTPObservation& observation, const QString& path);
    // Enough evidence after some or all of the paths.
    bool isConclusive() const { return score >= 4 && (sawProtect || sawProtectEndpoint); }
    bool isIdentified() const { return score >= 2 && (sawProtect || sawProtectEndpoint); }
    DiscoveredUniFiProtectSystem discoveredSystem() const;
};

} // namespace orlentis
