#pragma once

#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace orlentis {

// One camera of a Rhombus organization as its camera state list gives it. Decoded strictly: a
// value of the wrong JSON type fails, optional fields included.
struct RhombusCameraState {
    static inline const QString kDefaultDisplayName = QStringLiteral("Rhombus Camera");

    QString uuid{};
    std::optional<QString> name{};
    std::optional<QString> connectionStatus{};
    std::optional<QString> healthStatus{};
    std::optional<QString> healthStatusDetails{};
    std::optional<QString> hwVariation{};
    std::optional<QString> serialNumber{};
    std::optional<QString> defaultInterfaceMac{};
    std::optional<QStringList> lanAddresses{};
    std::optional<QString> externalIPAddress{};
    std::optional<QString> locationUuid{};
    std::optional<QString> policyUuid{};
    std::optional<QString> firmwareVersion{};
    std::optional<bool> firmwareUpdateInProgress{};
    std::optional<QString> mediaRegion{};
    std::optional<double> latitude{};
    std::optional<double> longitude{};
    std::optional<double> createdAtMillis{};

    // The trimmed name, else the serial number as given, else "Rhombus Camera".
    QString displayName() const;
    // The hardware code without its "CAMERA_" prefix and with blanks for underscores.
    std::optional<QString> modelName() const;
    // The first non-empty local address.
    std::optional<QString> lanAddress() const;
    // Connected exactly when the status reads "GREEN" in any letter case.
    bool isConnected() const;

    QJsonObject toJson() const;
    static nimbra::json::Decoded<RhombusCameraState> fromJson(const QJsonObject& object);

    bool operator==(const RhombusCameraState&) const = default;
};

} // namespace orlentis
