#pragma once

#include "Models/UniFiProtectSystemIdentity.h"
#include "Models/UniFiProtectSystemRecord.h"
#include "NimbraCore/Date.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace orlentis {

// A UniFi Protect console found on the local network, by DNS-SD or by the active scanner.
// Findings of one console merge under `discoveryKey`; `preferred` settles which one stays.
struct DiscoveredUniFiProtectSystem {
    static constexpr const char* kDefaultName = "UniFi Protect";

    QString id;
    QString name;
    QString host;
    std::int64_t port = 443;
    std::optional<UniFiProtectSystemIdentity> identity;

    // An identity with no value is stored as none.
    static DiscoveredUniFiProtectSystem make(QString id, QString name, QString host, std::int64_t port,
                                             std::optional<UniFiProtectSystemIdentity> identity);

    // The lower-cased hardware ID, else MAC address, else host ID; else "host:port" lower-cased.
    QString discoveryKey() const;
    // This finding (the newer one) or `held`: better identity, port (443 best, 80 worst) or name wins; ties keep `held`.
    const DiscoveredUniFiProtectSystem& preferred(const DiscoveredUniFiProtectSystem& held) const;
    // "host", or "host:port" when the port is not 443.
    QString displayEndpoint() const;
    // The record to save: a new one, or `existing` pointed at this finding's address with the
    // finding's identity values merged in.
    UniFiProtectSystemRecord systemRecord(const std::optional<UniFiProtectSystemRecord>& existing, nimbra::Date now) const;

    // Anyone on the LAN can advertise any identity, so a finding moves a configured console (and
    // its credentials) to another address only when that address presented the certificate
    // pinned for the console, or when the user picked the finding. The same address is always fine.
    // `presentedCertificate` is the DER leaf the finding's address presented, if it was fetched.
    std::optional<UniFiProtectSystemRecord> refreshedSystemRecord(const UniFiProtectSystemRecord& existing,
                                                                  const std::optional<QByteArray>& pinnedCertificate,
                                                                  const std::optional<QByteArray>& presentedCertificate,
                                                                  bool userPicked, nimbra::Date now) const;

    bool operator==(const DiscoveredUniFiProtectSystem&) const = default;
};

// The listing order: names as people sort them (case ignored, digit runs by value), then the
// names' code points, then the endpoints likewise. The tie-breaks keep it a strict weak order
// ("X" and "x" collate equal), which std::sort needs on names any host can advertise.
bool discoveryPrecedes(const DiscoveredUniFiProtectSystem& a, const DiscoveredUniFiProtectSystem& b);

} // namespace orlentis
