#pragma once

#include "Models/PTZVector.h"

#include "NimbraCore/Json.h"

#include <QJsonObject>

namespace orlentis {

// A camera's pan, tilt and zoom speed factors, each in 0.1...1.0 when made by `make` or decoded.
struct PTZSpeeds {
    static constexpr double kMinimum = 0.1;
    static constexpr double kMaximum = 1.0;

    double pan = 1.0;
    double tilt = 1.0;
    double zoom = 1.0;

    // Clamps into 0.1...1.0; a factor that is not finite becomes 1.0.
    static PTZSpeeds make(double pan, double tilt, double zoom);
    static PTZSpeeds defaultSpeeds() { return {}; }

    PTZVector applied(const PTZVector& vector) const;

    QJsonObject toJson() const;
    static nimbra::json::Decoded<PTZSpeeds> fromJson(const QJsonObject& object);

    bool operator==(const PTZSpeeds&) const = default;
};

} // namespace orlentis
