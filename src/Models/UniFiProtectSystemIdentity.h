#pragma once

#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace orlentis {

// What a UniFi Protect console reports about itself. `make` and `merged` trim and drop blank
// values; the decoder keeps stored values exactly.
struct UniFiProtectSystemIdentity {
    std::optional<QString> hardwareID;
    std::optional<QString> macAddress;
    std::optional<QString> hostID;
    std::optional<QString> shortName;

    static UniFiProtectSystemIdentity make(const std::optional<QString>& hardwareID, const std::optional<QString>& macAddress,
                                           const std::optional<QString>& hostID, const std::optional<QString>& shortName);

    // The placeholder values consoles report instead of a real identifier, in key form.
    static const QStringList& placeholders();
    // Present, not blank and not a placeholder.
    static bool isUsable(const std::optional<QString>& text);

    bool isEmpty() const { return !hardwareID && !macAddress && !hostID && !shortName; }
    UniFiProtectSystemIdentity merged(const std::optional<UniFiProtectSystemIdentity>& other) const;
    // The first of hardware ID, MAC address and host ID usable on both sides decides.
    bool matches(const std::optional<UniFiProtectSystemIdentity>& other) const;

    QJsonObject toJson() const;
    static nimbra::json::Decoded<UniFiProtectSystemIdentity> fromJson(const QJsonObject& object);

    bool operator==(const UniFiProtectSystemIdentity&) const = default;
};

} // namespace orlentis
