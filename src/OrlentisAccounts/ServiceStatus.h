#pragma once

#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace orlentis {

// The service's view of this application version, carried at the top level of every check-in
// answer. Both switches are required: a service that leaves them out is not understood.
struct ServiceStatus {
    std::optional<QString> productionVersion{};
    std::optional<bool> isPrerelease{};
    bool accountConfigured = false;
    bool diagnosticsEnabled = false;

    // The maker's other apps are shown only to a known release; an unknown flag hides them.
    bool showsOurApps() const { return isPrerelease == false; }

    // Whether `version` is newer than `production`: true without a production version, nothing
    // when either does not read as a version.
    static std::optional<bool> isPrereleaseVersion(QStringView version, const std::optional<QString>& production);

    QJsonObject toJson() const;
    static nimbra::json::Decoded<ServiceStatus> fromJson(const QJsonObject& object);

    bool operator==(const ServiceStatus&) const = default;
};

} // namespace orlentis
