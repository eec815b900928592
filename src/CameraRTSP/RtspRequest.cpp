#include "CameraRTSP/RtspRequest.h"

#include "CameraRTSP/RtspResource.h"

namespace orlentis {

namespace {

bool isControl(QChar c)
{
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

bool holdsControl(QStringView text)
{
    return std::any_of(text.begin(), text.end(), isControl);
}

OrlentisError unsafeValue(const QString& what)
{
    return OrlentisError::streamingConnectionFailed(
        QStringLiteral("The camera sent %1 that holds a line break or control character.").arg(what));
}

} // namespace

std::expected<RtspRequest, OrlentisError> RtspRequest::make(RtspMethod method, const nimbra::UrlComponents& url,
                                                            const std::optional<QString>& resource,
                                                            QList<RtspHeader> headers)
{
    RtspRequest request{method, url, {}, std::move(headers)};
    if (resource) {
        request.resource = *resource;
    } else {
        auto text = RtspResource::string(url);
        if (!text)
            return std::unexpected(text.error());
        request.resource = std::move(*text);
    }
    return request;
}

QStringList RtspRequest::lines(int cSeq, const QString& resourceText,
                               const std::optional<QString>& authorization) const
{
    QStringList result;
    result.reserve(headers.size() + 6);
    result << rawValue(method) + u' ' + resourceText + QStringLiteral(" RTSP/1.0");
    result << QStringLiteral("CSeq: ") + QString::number(cSeq);
    if (authorization)
        result << QStringLiteral("Authorization: ") + *authorization;
    result << QStringLiteral("User-Agent: Tovalin");
    for (const RtspHeader& header : headers)
        result << header.name + QStringLiteral(": ") + header.value;
    result << QString() << QString();
    return result;
}

std::expected<QByteArray, OrlentisError> RtspRequest::serialized(int cSeq,
                                                                 const std::optional<QString>& authorization) const
{
    if (resource.isEmpty() || holdsControl(resource) || resource.contains(u' '))
        return std::unexpected(unsafeValue(QStringLiteral("a request address")));
    if (authorization && holdsControl(*authorization))
        return std::unexpected(unsafeValue(QStringLiteral("an authentication value")));
    for (const RtspHeader& header : headers) {
        if (header.name.isEmpty() || holdsControl(header.name) || header.name.contains(u':')
            || header.name.contains(u' '))
            return std::unexpected(unsafeValue(QStringLiteral("a header name")));
        if (holdsControl(header.value))
            return std::unexpected(unsafeValue(QStringLiteral("a ") + header.name + QStringLiteral(" value")));
    }
    return lines(cSeq, resource, authorization).join(QStringLiteral("\r\n")).toUtf8();
}

QString RtspRequest::redactedPreview(int cSeq, const std::optional<QString>& authorization) const
{
    return redactedPreview(cSeq, authorization, RtspResource::redacted(resource));
}

QString RtspRequest::redactedPreview(int cSeq, const std::optional<QString>& authorization,
                                     const QString& loggedResource) const
{
    const std::optional<QString> hidden =
        authorization ? std::optional<QString>(QStringLiteral("[redacted]")) : std::nullopt;
    return lines(cSeq, loggedResource, hidden).join(QStringLiteral("\\r\\n"));
}

} // namespace orlentis
