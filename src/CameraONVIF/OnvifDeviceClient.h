#pragma once

#include "CameraONVIF/OnvifResolvedStream.h"
#include "Models/OrlentisError.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <expected>
#include <optional>

namespace orlentis {

// The two ONVIF exchanges playback needs from one device: finding the RTSP stream of a media
// profile and asking the camera for a key frame. The ONVIF client implements it.
class OnvifDeviceClient {
public:
    virtual ~OnvifDeviceClient() = default;

    // The given profile (trimmed; empty counts as none) or else the device's first profile.
    virtual QCoro::Task<std::expected<OnvifResolvedStream, OrlentisError>> resolveStream(
        std::optional<QString> profileToken) = 0;
    // ONVIF SetSynchronizationPoint for the profile at the given media service.
    virtual QCoro::Task<std::expected<void, OrlentisError>> setSynchronizationPoint(QString mediaURL,
                                                                                    QString profileToken) = 0;
};

} // namespace orlentis
