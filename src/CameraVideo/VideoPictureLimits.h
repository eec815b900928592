#pragma once

#include <QString>

#include <cstdint>

namespace orlentis {

// The largest picture a camera sends: a parameter set announcing more (16240×16240 takes over a
// gigabyte a tile) is refused by every decoder before it allocates.
struct VideoPictureLimits {
    static constexpr int kMaximumDimension = 8192;
    static constexpr std::int64_t kMaximumPixels = 36'000'000;

    static bool allows(std::int64_t width, std::int64_t height);
    static QString exceededMessage();
};

} // namespace orlentis
