#include "CameraONVIF/OnvifEventError.h"

namespace orlentis {

QString errorDescription(OnvifEventError error)
{
    switch (error) {
    case OnvifEventError::invalidXML:
        return QStringLiteral("The camera returned invalid or unsafe event XML.");
    case OnvifEventError::oversizedResponse:
        return QStringLiteral("The camera event response exceeded the size limit.");
    case OnvifEventError::invalidTopic:
        return QStringLiteral("The camera event topic has no valid namespace.");
    case OnvifEventError::invalidSubscription:
        return QStringLiteral("The camera returned an invalid event subscription.");
    case OnvifEventError::unsupported:
        return QStringLiteral("The camera does not advertise an ONVIF event service.");
    }
    return {};
}

nimbra::ErrorInfo errorInfo(OnvifEventError error)
{
    nimbra::ErrorInfo info;
    info.typeName = QStringLiteral("CameraONVIF.OnvifEventError");
    info.code = static_cast<std::int64_t>(error);
    info.localizedDescription = errorDescription(error);
    return info;
}

} // namespace orlentis
