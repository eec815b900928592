#pragma once

#include "NimbraCore/ClientIdentity.h"
#include "NimbraCore/Date.h"
#include "NimbraCore/DistributionChannel.h"
#include "NimbraCore/Json.h"
#include "NimbraCore/ServiceStatus.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace nimbra {

// The last service status together with the application it was fetched for, kept across launches
// so the switches are known before the service answers.
struct ServiceSnapshot {
    ServiceStatus status;
    QString bundleID;
    QString appVersion;
    DistributionChannel channel;
    Date checkedAt;

    struct KeptStatus {
        ServiceStatus status;
        bool provisional = false; // recomputed for another version until the next check-in
        bool operator==(const KeptStatus&) const = default;
    };

    // The kept status for `identity`: nothing for another application or channel, the status as
    // kept for the same version, and a provisional one for another version. (Named apart from the
    // field `status`.)
    std::optional<KeptStatus> statusFor(const ClientIdentity& identity) const;

    // `checkedAt` is a number of seconds since 2001-01-01; all five keys are required.
    QJsonObject toJson() const;
    static json::Decoded<ServiceSnapshot> fromJson(const QJsonObject& object);

    bool operator==(const ServiceSnapshot&) const = default;
};

} // namespace nimbra
