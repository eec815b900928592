#pragma once

#include "Models/CameraEvent.h"
#include "Models/EventTypeDescriptor.h"

#include <cstdint>
#include <vector>

namespace orlentis {

// An event type known for one camera, with recent events of that type as samples.
struct LearnedCameraEventType {
    QUuid cameraID;
    EventTypeDescriptor descriptor;
    std::vector<CameraEvent> samples;
    std::int64_t count = 0;
    std::optional<nimbra::Date> lastSeen;
    nimbra::Date createdAt;
    nimbra::Date updatedAt;

    // "<CAMERA-UUID>:<type id>", the type identifier taken whole.
    QString id() const;

    std::expected<QJsonObject, nimbra::json::DecodeError> toJson() const;
    // One unreadable sample makes the whole record unreadable.
    static nimbra::json::Decoded<LearnedCameraEventType> fromJson(const QJsonObject& object);

    bool operator==(const LearnedCameraEventType&) const = default;
};

} // namespace orlentis
