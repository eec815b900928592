#pragma once

#include "CameraONVIF/OnvifResolvedStream.h"
#include "Models/OrlentisError.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <expected>
#include <optional>

namespace orlentis {

// The ONVIF exchanges playback needs from one device: finding the RTSP stream of a media profile,
// asking the camera for a key frame, and checking the device's certificate before a cached stream
// address is used. The ONVIF client implements it.
class OnvifDeviceClient {
public:
    virtual ~OnvifDeviceClient() = default;

    // The given profile (trimmed; empty counts as none) or else the device's first profile.
    virtual QCoro::Task<std::expected<OnvifResolvedStream, OrlentisError>> resolveStream(
        std::optional<QString> profileToken) = 0;
    // ONVIF SetSynchronizationPoint for the profile at the given media service.
    virtual QCoro::Task<std::expected<void, OrlentisError>> setSynchronizationPoint(QString mediaURL,
                                                                                    QString profileToken) = 0;
    // Fails only when the device's TLS certificate is refused (a changed pin above all): a device
    // that is slow or unreachable is left for the stream to find. A plain HTTP device has none.
    virtual QCoro::Task<std::expected<void, OrlentisError>> checkCertificate()
    {
        co_return std::expected<void, OrlentisError>{};
    }
};

} // namespace orlentis
