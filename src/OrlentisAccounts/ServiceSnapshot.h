#pragma once

#include "NimbraCore/ClientIdentity.h"
#include "NimbraCore/Json.h"
#include "OrlentisAccounts/ServiceStatus.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace orlentis {

// The last service status, kept between launches with the application it was received for.
struct ServiceSnapshot {
    ServiceStatus status;
    QString bundleID;
    QString appVersion;
    nimbra::DistributionChannel channel;

    struct KeptStatus {
        ServiceStatus status;
        bool provisional = false; // recomputed for another version until the next answer
        bool operator==(const KeptStatus&) const = default;
    };

    // Nothing for another bundle or channel; as kept for the same version; for another version a
    // copy whose prerelease flag is recomputed (absent stays absent), marked provisional.
    std::optional<KeptStatus> statusFor(const nimbra::ClientIdentity& identity) const;

    QJsonObject toJson() const;
    static nimbra::json::Decoded<ServiceSnapshot> fromJson(const QJsonObject& object);

    bool operator==(const ServiceSnapshot&) const = default;
};

} // namespace orlentis
