#pragma once

#include <optional>

namespace orlentis {

// A continuous-move speed, each axis normalized to -1 ... 1; an absent axis does not move.
struct OnvifPTZVelocity {
    std::optional<double> pan;
    std::optional<double> tilt;
    std::optional<double> zoom;

    bool operator==(const OnvifPTZVelocity&) const = default;
};

} // namespace orlentis
