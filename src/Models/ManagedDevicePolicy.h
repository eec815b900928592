#pragma once

#include "NimbraCore/Json.h"

#include <QJsonObject>

namespace orlentis {

// The features a managed deployment can switch off.
enum class ManagedFeature { audio, ptz, capture, automation };

// The switches of a managed device. Stored with all five keys, all required.
struct ManagedDevicePolicy {
    bool audioEnabled = false;
    bool ptzEnabled = false;
    bool captureEnabled = false;
    bool automationEnabled = false;
    bool crashReportsEnabled = false;

    // A managed device starts from everything off.
    static ManagedDevicePolicy managedDefault() { return {}; }
    // An unmanaged device has everything on.
    static ManagedDevicePolicy unrestricted() { return {true, true, true, true, true}; }

    bool permits(ManagedFeature feature) const;

    QJsonObject toJson() const;
    static nimbra::json::Decoded<ManagedDevicePolicy> fromJson(const QJsonObject& object);

    bool operator==(const ManagedDevicePolicy&) const = default;
};

} // namespace orlentis
