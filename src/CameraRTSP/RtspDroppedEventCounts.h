#pragma once

#include "LiveStreaming/LiveStreamEvent.h"

#include <QString>

#include <cstdint>

namespace orlentis {

// Events the session's event stream dropped, counted by the case of their payload.
struct RtspDroppedEventCounts {
    std::int64_t status = 0;
    std::int64_t videoFormat = 0;
    std::int64_t videoFrame = 0;
    std::int64_t audioFormat = 0;
    std::int64_t audioFrame = 0;
    std::int64_t audioError = 0;

    void add(const LiveStreamEvent::Payload& dropped);
    std::int64_t total() const;
    QString description() const;

    bool operator==(const RtspDroppedEventCounts&) const = default;
};

} // namespace orlentis
