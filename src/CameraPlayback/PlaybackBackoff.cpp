#include "CameraPlayback/PlaybackBackoff.h"

#include <QRandomGenerator>

#include <algorithm>

namespace orlentis::PlaybackBackoff {

namespace {

constexpr std::int64_t kLargestExponent = 6;
constexpr std::int64_t kLargestJitterSeconds = 3;
constexpr std::int64_t kLargestDelaySeconds = 60;

} // namespace

std::chrono::seconds baseDelay(std::int64_t attempt)
{
    const std::int64_t exponent = std::clamp<std::int64_t>(attempt, 1, kLargestExponent);
    return std::chrono::seconds(std::int64_t(1) << (exponent - 1));
}

std::int64_t maximumJitterSeconds(std::int64_t attempt)
{
    return std::min(baseDelay(attempt).count() / 2, kLargestJitterSeconds);
}

std::chrono::seconds delay(std::int64_t attempt, const RandomBounded& random)
{
    const std::int64_t bound = maximumJitterSeconds(attempt);
    std::int64_t jitter = 0;
    if (bound > 0) {
        jitter = random ? std::clamp<std::int64_t>(random(bound), 0, bound)
                        : std::int64_t(QRandomGenerator::system()->bounded(quint64(bound) + 1));
    }
    return std::chrono::seconds(std::min(baseDelay(attempt).count() + jitter, kLargestDelaySeconds));
}

} // namespace orlentis::PlaybackBackoff
