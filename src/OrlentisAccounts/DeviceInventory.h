#pragma once

#include "NimbraCore/Date.h"
#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace orlentis {

// Why the service blocked a device.
namespace DeviceBlockReason {
inline constexpr const char16_t* replacedDevice = u"replaced-device";
inline constexpr const char16_t* unregister = u"unregister";
} // namespace DeviceBlockReason

// The account's devices as the service lists them.
struct DeviceInventory {
    struct Device {
        QString id{};
        QString name{};
        QString platform{};
        QString model{};
        QString lastSeenAt{};
        bool linked = false;
        std::optional<QString> serial{};
        std::optional<bool> blocked{}; // lenient: a Boolean, or an integer (non-zero is true); else absent
        std::optional<QString> blockReason{};
        std::optional<QString> deploymentState{};
        std::optional<QString> statusAt{};

        // A deployment report older than this is stale (strictly more).
        static constexpr double kStaleAfterSeconds = 172'800;

        std::optional<nimbra::Date> lastSeenDate() const;
        // Measured from statusAt, else lastSeenAt; with neither readable the report is stale.
        bool deploymentStatusIsStale(nimbra::Date now) const;
        // The deployment state as the fleet shows it: the reported text, trimmed; "Unknown" when
        // there is none, or when a healthy-sounding state comes from a stale report.
        QString fleetDeploymentLabel(nimbra::Date now) const;
        // Blocked because a newer device took its place.
        bool isReplacedDevice() const;
        // Blocked for any other reason (an unregistered device among them).
        bool isUnregisteredBlock() const;

        static nimbra::json::Decoded<Device> fromJson(const QJsonObject& object);
        bool operator==(const Device&) const = default;
    };

    QString asOf{};
    QList<Device> devices{};
    std::optional<bool> changed{};
    std::optional<QString> nextDeviceCursor{};
    std::optional<std::int64_t> stateVersion{};
    std::optional<std::int64_t> deviceCount{};

    std::optional<nimbra::Date> asOfDate() const;
    // The first entry with exactly this identifier.
    std::optional<Device> device(QStringView id) const;
    // This inventory with a further page: the page's date, changed flag and cursor (even when
    // absent); its state version and count when it has them; its devices replacing held ones of the
    // same identifier in place (the last such entry), others appended in page order.
    DeviceInventory merging(const DeviceInventory& page) const;

    static nimbra::json::Decoded<DeviceInventory> fromJson(const QJsonObject& object);
    bool operator==(const DeviceInventory&) const = default;
};

} // namespace orlentis
