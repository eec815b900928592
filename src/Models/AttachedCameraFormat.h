#pragma once

#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>

namespace orlentis {

// One capture format of an attached camera.
struct AttachedCameraFormat {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t frameRate = 0;

    // "1920x1080@30": how lists identify a format.
    QString id() const;
    // "1920 × 1080, 30 fps".
    QString title() const;

    QJsonObject toJson() const;
    static nimbra::json::Decoded<AttachedCameraFormat> fromJson(const QJsonObject& object);

    bool operator==(const AttachedCameraFormat&) const = default;
};

} // namespace orlentis
