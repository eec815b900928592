#include "LiveStreaming/SdpControlURL.h"

namespace orlentis {

namespace {

bool breaksRequestLine(QStringView text)
{
    return text.contains(u' ') || text.contains(u'\r') || text.contains(u'\n');
}

// scheme://host[:port] of an absolute URL, without user info.
std::optional<QString> origin(const QString& base)
{
    const auto url = nimbra::UrlComponents::parse(base);
    if (!url || !url->scheme || !url->percentEncodedHost)
        return std::nullopt;
    QString text = *url->scheme + QStringLiteral("://") + *url->percentEncodedHost;
    if (url->port)
        text += u':' + QString::number(*url->port);
    return text;
}

QString joined(const QString& base, const QString& control)
{
    if (control.startsWith(u'/')) {
        if (auto root = origin(base))
            return *root + control;
        return base.endsWith(u'/') ? base + control.mid(1) : base + control;
    }
    // Without the separator "rtsp://cam/stream" + "trackID=1" would name another resource and the
    // camera would answer SETUP with 404.
    return base.endsWith(u'/') ? base + control : base + u'/' + control;
}

} // namespace

std::expected<QString, OrlentisError> SdpControlURL::resolveResource(const std::optional<QString>& control,
                                                                     const std::optional<QString>& contentBase,
                                                                     const QString& streamResource)
{
    const QString& base = contentBase ? *contentBase : streamResource;
    QString resource;
    if (!control || control->isEmpty() || *control == u"*")
        resource = base;
    else if (control->startsWith(u"rtsp://", Qt::CaseInsensitive) || control->startsWith(u"rtsps://", Qt::CaseInsensitive))
        resource = *control;
    else
        resource = joined(base, *control);
    if (breaksRequestLine(resource))
        return std::unexpected(OrlentisError::streamingConnectionFailed(
            QStringLiteral("The camera described a stream address with a space or a line break.")));
    return resource;
}

nimbra::UrlComponents SdpControlURL::resolve(const std::optional<QString>& control,
                                             const std::optional<QString>& contentBase,
                                             const nimbra::UrlComponents& streamURL)
{
    const auto streamResource = resourceString(streamURL);
    if (!streamResource)
        return streamURL;
    const auto resolved = resolveResource(control, contentBase, *streamResource);
    if (!resolved)
        return streamURL;
    const auto url = nimbra::UrlComponents::parse(*resolved);
    if (!url || !url->scheme)
        return streamURL;
    return *url;
}

std::expected<QString, OrlentisError> SdpControlURL::resourceString(const nimbra::UrlComponents& url)
{
    QString text;
    if (url.scheme && url.percentEncodedHost) {
        text = *url.scheme + QStringLiteral("://") + *url.percentEncodedHost;
        if (url.port)
            text += u':' + QString::number(*url.port);
        text += url.percentEncodedPath.isEmpty() ? QStringLiteral("/") : url.percentEncodedPath;
        if (url.percentEncodedQuery && !url.percentEncodedQuery->isEmpty())
            text += u'?' + *url.percentEncodedQuery;
    } else {
        text = url.toString();
    }
    if (breaksRequestLine(text))
        return std::unexpected(OrlentisError::invalidConfiguration(
            QStringLiteral("The stream address contains a space or a line break.")));
    return text;
}

} // namespace orlentis
