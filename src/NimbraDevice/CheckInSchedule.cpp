#include "NimbraDevice/CheckInSchedule.h"

#include <algorithm>

namespace nimbra {

std::chrono::nanoseconds CheckInSchedule::untilDue(std::optional<std::chrono::nanoseconds> sinceLastSuccess)
{
    if (!sinceLastSuccess)
        return std::chrono::nanoseconds(0);
    return std::max(std::chrono::nanoseconds(interval) - *sinceLastSuccess, std::chrono::nanoseconds(0));
}

std::chrono::minutes CheckInSchedule::retryDelay(std::int64_t failures)
{
    // Doubling stops long before it could overflow: the cap is reached at the fifth failure.
    const std::int64_t doublings = std::clamp<std::int64_t>(failures - 1, 0, 4);
    return std::min(std::chrono::minutes(5LL << doublings), std::chrono::minutes(60));
}

} // namespace nimbra
