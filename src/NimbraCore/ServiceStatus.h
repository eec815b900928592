#pragma once

#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace nimbra {

// What the service reports about this application's releases with every check-in.
struct ServiceStatus {
    std::optional<QString> service = std::nullopt;
    std::optional<QString> project = std::nullopt;
    std::optional<QString> productionVersion = std::nullopt;
    std::optional<QString> minimumVersion = std::nullopt;
    std::optional<bool> isPrerelease = std::nullopt;
    std::optional<bool> isDeprecated = std::nullopt;
    bool accountConfigured = false;
    bool diagnosticsEnabled = true;

    // The maker's other apps are shown only to a known release build.
    bool showsOurApps() const { return isPrerelease == false; }

    // A copy whose two version flags are recomputed for `version`; both stay absent when the
    // service never said whether this is a prerelease.
    ServiceStatus provisional(QStringView version) const;

    QJsonObject toJson() const;
    static json::Decoded<ServiceStatus> fromJson(const QJsonObject& object);

    bool operator==(const ServiceStatus&) const = default;
};

} // namespace nimbra
