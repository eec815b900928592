#pragma once

#include "CameraPersistence/SpaceConfigurationSnapshot.h"

#include <QString>

#include <expected>
#include <functional>

namespace orlentis {

// What only the application can do for the organization section: capture the active Space for a
// deployment export, and remove this device's managed configuration and device session. Both run
// on the main thread. The section holds an optional copy; without one it offers neither.
struct EnterpriseAccountSupport {
    // Capturing reads the Space's store, which can fail.
    std::function<std::expected<SpaceConfigurationSnapshot, StoreError>()> captureActiveSpace;
    // The error's text when the managed data could not be removed.
    std::function<std::expected<void, QString>()> removeManagedData;
};

} // namespace orlentis
