#pragma once

#include "Models/CameraEvent.h"

#include <QJsonObject>
#include <QString>

#include <map>
#include <optional>

namespace orlentis {

// A type of event as a source announces it or as it was first seen.
struct EventTypeDescriptor {
    QString id;
    CameraEventProvider provider = CameraEventProvider::onvif;
    QString title;
    // The declared type name of each field, keyed by the field's path within the event.
    std::map<QString, QString> fieldTypes;
    std::optional<bool> isProperty;
    bool isAdvertised = false;

    QJsonObject toJson() const;
    static nimbra::json::Decoded<EventTypeDescriptor> fromJson(const QJsonObject& object);

    bool operator==(const EventTypeDescriptor&) const = default;
};

} // namespace orlentis
