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

QString RtspResource::withoutPath(const QString& resource)
{
    const auto url = nimbra::UrlComponents::parse(resource);
    if (!url || !url->scheme || !url->percentEncodedHost)
        return resource == u"*" ? resource : QStringLiteral("[redacted]");
    QString text = *url->scheme + QStringLiteral("://") + *url->percentEncodedHost;
    const bool secure = url->scheme->compare(u"rtsps", Qt::CaseInsensitive) == 0;
    text += u':' + QString::number(url->port.value_or(secure ? 322 : 554));
    return text;
}

} // namespace orlentis
