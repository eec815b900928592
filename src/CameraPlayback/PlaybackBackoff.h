#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace orlentis {

// The wait before a playback recovery attempt: 1, 2, 4, 8, 16 s, then 32 s from the sixth
// attempt on, each plus a whole-second jitter of up to half the base (at most 3 s), so cameras
// that failed together do not all reconnect in the same second.
namespace PlaybackBackoff {

// Gives a uniformly distributed whole number from 0 to the bound, inclusive.
using RandomBounded = std::function<std::int64_t(std::int64_t bound)>;

std::chrono::seconds baseDelay(std::int64_t attempt);
std::int64_t maximumJitterSeconds(std::int64_t attempt);
// The jitter is drawn from the system's secure random source unless another is given.
std::chrono::seconds delay(std::int64_t attempt, const RandomBounded& random = {});

} // namespace PlaybackBackoff

} // namespace orlentis
