#pragma once

#include "NimbraCore/Clock.h"

#include <cstdint>
#include <mutex>
#include <optional>

namespace orlentis {

// Bounds the audio work a producer has posted to a serial queue and the queue has not processed
// yet. The producer reserves before posting and drops the frame without a reservation; the queued
// step checks the reservation is current and fresh, then releases it exactly once. Activation and
// deactivation raise the generation, so everything posted before them is discarded on arrival.
class LiveAudioWorkBudget {
public:
    struct Reservation {
        std::int64_t generation = 0;
        std::int64_t bytes = 0;
        nimbra::MonotonicClock::TimePoint acceptedAt{};
        bool operator==(const Reservation&) const = default;
    };

    static constexpr std::int64_t kDefaultMaximumFrames = 32;
    static constexpr std::int64_t kDefaultMaximumBytes = 2 * 1024 * 1024;

    LiveAudioWorkBudget(std::int64_t maximumFrames = kDefaultMaximumFrames,
                        std::int64_t maximumBytes = kDefaultMaximumBytes);

    std::optional<Reservation> reserve(std::int64_t bytes, nimbra::MonotonicClock::TimePoint now);
    // Active, same generation and granted less than one second before `now`.
    bool accepts(const Reservation& reservation, nimbra::MonotonicClock::TimePoint now) const;
    void release(const Reservation& reservation);
    void activate();
    void deactivate();

    std::int64_t outstandingFrames() const;
    std::int64_t outstandingBytes() const;

private:
    mutable std::mutex m_lock;
    const std::int64_t m_maximumFrames;
    const std::int64_t m_maximumBytes;
    std::int64_t m_generation = 0;
    bool m_active = false;
    std::int64_t m_frames = 0;
    std::int64_t m_bytes = 0;
};

} // namespace orlentis
