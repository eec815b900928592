#pragma once

#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QString>

namespace orlentis {

// Where an ONVIF camera's picture is played from: the RTSP stream, the media profile it belongs
// to and the media service that answers key-frame requests. Stored as JSON on this device.
struct OnvifResolvedStream {
    QString streamURL;
    QString profileToken;
    QString mediaURL;

    QJsonObject toJson() const;
    static nimbra::json::Decoded<OnvifResolvedStream> fromJson(const QJsonObject& object);

    bool operator==(const OnvifResolvedStream&) const = default;
};

} // namespace orlentis
