#pragma once

#include "Models/CameraOrientation.h"

#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QUuid>

namespace orlentis {

// One tile of a camera group, with its own scale, audio switch and orientation.
struct CameraGroupEntry {
    static constexpr int kMinimumScale = 1;
    static constexpr int kMaximumScale = 10;

    QUuid id = QUuid::createUuid();
    QUuid cameraID;
    int tileScale = 1;
    bool audioPlaybackEnabled = false;
    CameraOrientation orientation;

    // Clamps the tile scale into 1...10.
    static CameraGroupEntry make(const QUuid& id, const QUuid& cameraID, std::int64_t tileScale = 1,
                                 bool audioPlaybackEnabled = false, CameraOrientation orientation = {});

    QJsonObject toJson() const;
    // An entry stored without "id" gets a new random one at every decode.
    static nimbra::json::Decoded<CameraGroupEntry> fromJson(const QJsonObject& object);

    bool operator==(const CameraGroupEntry&) const = default;
};

} // namespace orlentis
