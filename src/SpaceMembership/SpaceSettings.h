#pragma once

#include "SpaceMembership/SpaceDigest.h"

namespace orlentis {

// Settings shared by a Space's devices; carried, not interpreted, by the membership log.
struct SpaceSettings {
    bool remoteAccessEnabled = false;

    nimbra::json::ExactJsonValue toJson() const;
    static nimbra::json::Decoded<SpaceSettings> fromJson(const nimbra::json::ExactJsonValue& json);

    bool operator==(const SpaceSettings&) const = default;
};

} // namespace orlentis
