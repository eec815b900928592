#include "CameraAudio/LiveAudioWorkBudget.h"

#include <algorithm>
#include <chrono>

namespace orlentis {

namespace {
constexpr auto kFreshness = std::chrono::seconds(1);
}

LiveAudioWorkBudget::LiveAudioWorkBudget(std::int64_t maximumFrames, std::int64_t maximumBytes)
    : m_maximumFrames(maximumFrames), m_maximumBytes(maximumBytes)
{
}

std::optional<LiveAudioWorkBudget::Reservation> LiveAudioWorkBudget::reserve(std::int64_t bytes,
                                                                              nimbra::MonotonicClock::TimePoint now)
{
    std::lock_guard lock(m_lock);
    if (bytes < 0 || !m_active || m_frames >= m_maximumFrames || m_maximumBytes - m_bytes < bytes)
        return std::nullopt;
    ++m_frames;
    m_bytes += bytes;
    return Reservation{m_generation, bytes, now};
}

bool LiveAudioWorkBudget::accepts(const Reservation& reservation, nimbra::MonotonicClock::TimePoint now) const
{
    std::lock_guard lock(m_lock);
    return m_active && reservation.generation == m_generation && now - reservation.acceptedAt < kFreshness;
}

void LiveAudioWorkBudget::release(const Reservation& reservation)
{
    std::lock_guard lock(m_lock);
    // Clamped so that a release the owner got wrong can never drive the counts negative.
    m_frames = std::max<std::int64_t>(m_frames - 1, 0);
    m_bytes = std::max<std::int64_t>(m_bytes - reservation.bytes, 0);
}

void LiveAudioWorkBudget::activate()
{
    std::lock_guard lock(m_lock);
    ++m_generation;
    m_active = true;
}

void LiveAudioWorkBudget::deactivate()
{
    std::lock_guard lock(m_lock);
    ++m_generation;
    m_active = false;
}

std::int64_t LiveAudioWorkBudget::outstandingFrames() const
{
    std::lock_guard lock(m_lock);
    return m_frames;
}

std::int64_t LiveAudioWorkBudget::outstandingBytes() const
{
    std::lock_guard lock(m_lock);
    return m_bytes;
}

} // namespace orlentis
