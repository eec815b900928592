#pragma once

#include "Models/EventStreamUpdate.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace orlentis {

// One event source of the event coordinator: an ONVIF device connection, a UniFi Protect system
// or a Rhombus organization. Its updates wait in a bounded queue (the newest 256; a loss is told
// by one gap status with the source's own words) and carry only the cameras it was made for.
class CameraEventStream {
public:
    virtual ~CameraEventStream() = default;
    // Starts the source's work; called once, right after creation.
    virtual void updates() = 0;
    // The next update, waiting for one; none once the stream ended and nothing is left.
    virtual QCoro::Task<std::optional<EventStreamUpdate>> nextUpdate() = 0;
    // Stops the source and ends the updates; may come before updates(), after the end, and more
    // than once.
    virtual QCoro::Task<void> stop() = 0;
};

} // namespace orlentis
