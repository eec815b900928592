#pragma once

#include "Models/CameraEvent.h"
#include "Models/EventStreamStatus.h"
#include "Models/EventTypeDescriptor.h"

#include <QUuid>

#include <variant>

namespace orlentis {

// A type learned or announced for a camera.
struct EventStreamDescriptorUpdate {
    QUuid cameraID;
    EventTypeDescriptor descriptor;
};

// What an event stream yields: a type descriptor for a camera, an event, or a status.
using EventStreamUpdate = std::variant<EventStreamDescriptorUpdate, CameraEvent, EventStreamStatus>;

} // namespace orlentis
