#pragma once

#include "CameraPersistence/SpaceConfigurationOrigin.h"

#include <optional>

namespace orlentis {

// What this device knows about its own configuration, for the offer's status sentence.
struct LocalConfigurationState {
    std::optional<SpaceConfigurationOrigin> origin; // present when received from another device
    bool changedSinceReceived = false;
};

} // namespace orlentis
