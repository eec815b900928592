#pragma once

#include <compare>
#include <cstdint>

namespace orlentis {

// A rational media time (value / timescale seconds). Integers only, so presentation times never
// drift after hours of streaming; an invalid time stands for "unknown".
struct MediaTime {
    std::int64_t value = 0;
    std::int32_t timescale = 0;

    static constexpr MediaTime invalid() { return {}; }
    constexpr bool isValid() const { return timescale > 0; }

    // Rescales to another timescale, rounding toward negative infinity; the 128-bit intermediate
    // keeps days of 90 kHz ticks from overflowing.
    constexpr MediaTime convertedTo(std::int32_t newTimescale) const
    {
        if (!isValid() || newTimescale <= 0)
            return invalid();
        __int128 scaled = static_cast<__int128>(value) * newTimescale;
        __int128 quotient = scaled / timescale;
        if (scaled % timescale != 0 && scaled < 0)
            --quotient;
        return {static_cast<std::int64_t>(quotient), newTimescale};
    }

    bool operator==(const MediaTime&) const = default;
};

} // namespace orlentis
