#include "CameraRTSP/RtspResource.h"

#include "CameraSupport/AppLog.h"
#include "LiveStreaming/SdpControlURL.h"

namespace orlentis {

std::expected<QString, OrlentisError> RtspResource::string(const nimbra::UrlComponents& url)
{
    return SdpControlURL::resourceString(url);
}

QString RtspResource::redacted(const QString& resource)
{
    const auto url = nimbra::UrlComponents::parse(resource);
    if (url && url->scheme)
        return AppLog::redactedURL(resource);
    return resource;
}

} // namespace orlentis
