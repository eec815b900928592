#pragma once

#include "CameraRTSP/RtspDroppedEventCounts.h"
#include "NimbraCore/Clock.h"

#include <QString>

#include <chrono>
#include <optional>

namespace orlentis {

// Keeps the log bounded while a consumer lags behind the event stream: drops are counted and
// summarized at most once per interval, except where the session ends (forced).
class RtspDroppedEventSummary {
public:
    static constexpr std::chrono::seconds kInterval{5};

    // The interval counts from `createdAt`, so a burst right after the start waits like any other.
    explicit RtspDroppedEventSummary(nimbra::MonotonicClock::TimePoint createdAt) : m_lastSummary(createdAt) {}

    void note(const LiveStreamEvent::Payload& dropped) { m_counts.add(dropped); }
    bool hasPending() const { return m_counts.total() > 0; }
    const RtspDroppedEventCounts& counts() const { return m_counts; }

    // The warning line to write now, or nothing (no drops pending, or the interval has not passed
    // and `force` is not set). Writing it zeroes the counts and restarts the interval.
    std::optional<QString> flush(const QString& reason, bool force, nimbra::MonotonicClock::TimePoint now);

private:
    RtspDroppedEventCounts m_counts;
    nimbra::MonotonicClock::TimePoint m_lastSummary;
};

} // namespace orlentis
