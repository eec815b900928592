#pragma once

#include "NimbraCore/Json.h"

#include <QJsonObject>

#include <cstdint>

namespace orlentis {

// The video width and height last observed for a camera.
struct CameraVideoSize {
    std::int64_t width = 0;
    std::int64_t height = 0;

    // width / height, or 16/9 when either is not positive.
    double aspectRatio() const;

    QJsonObject toJson() const;
    static nimbra::json::Decoded<CameraVideoSize> fromJson(const QJsonObject& object);

    bool operator==(const CameraVideoSize&) const = default;
};

} // namespace orlentis
