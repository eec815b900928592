#include "RemoteAccess/CameraRemoteEndpoint.h"

#include <QUrlQuery>

namespace orlentis {

QString cameraRemoteHTTPMethodText(CameraRemoteHTTPMethod method)
{
    switch (method) {
    case CameraRemoteHTTPMethod::get: return QStringLiteral("GET");
    case CameraRemoteHTTPMethod::post: return QStringLiteral("POST");
    case CameraRemoteHTTPMethod::put: return QStringLiteral("PUT");
    case CameraRemoteHTTPMethod::del: return QStringLiteral("DELETE");
    }
    return {};
}

std::expected<QUrl, CameraRemoteError> CameraRemoteEndpoint::url(const QUrl& baseURL) const
{
    if (!baseURL.isValid() || baseURL.isRelative())
        return std::unexpected(CameraRemoteError::invalidResponse(QStringLiteral("Invalid base URL")));
    const QString endpointPath = path.startsWith(u'/') ? path : u'/' + path;
    QString basePath = baseURL.path(QUrl::FullyEncoded);
    while (basePath.size() > 1 && basePath.endsWith(u'/'))
        basePath.chop(1);
    QUrl url = baseURL;
    url.setPath(basePath.isEmpty() || basePath == QStringLiteral("/") ? endpointPath : basePath + endpointPath, QUrl::TolerantMode);
    if (!queryItems.empty()) {
        QUrlQuery query(baseURL);
        for (const CameraRemoteQueryItem& item : queryItems) {
            if (item.value)
                query.addQueryItem(item.name, *item.value);
            else
                query.addQueryItem(item.name, QString());
        }
        url.setQuery(query);
    }
    if (!url.isValid())
        return std::unexpected(CameraRemoteError::invalidResponse(QStringLiteral("Unable to build URL for ") + cameraRemoteHTTPMethodText(method)
                                                                  + u' ' + path));
    return url;
}

namespace CameraRemoteEndpoints {

const CameraRemoteEndpoint& health()
{
    static const CameraRemoteEndpoint endpoint{CameraRemoteHTTPMethod::get, QStringLiteral("/v1/health"), {}, false};
    return endpoint;
}

const CameraRemoteEndpoint& provisionTailnet()
{
    static const CameraRemoteEndpoint endpoint{CameraRemoteHTTPMethod::post, QStringLiteral("/v1/remote/tailnet/provision"), {}, true};
    return endpoint;
}

const CameraRemoteEndpoint& repairTailnet()
{
    static const CameraRemoteEndpoint endpoint{CameraRemoteHTTPMethod::post, QStringLiteral("/v1/remote/tailnet/repair"), {}, true};
    return endpoint;
}

const CameraRemoteEndpoint& revokeTailnet()
{
    static const CameraRemoteEndpoint endpoint{CameraRemoteHTTPMethod::post, QStringLiteral("/v1/remote/tailnet/revoke"), {}, true};
    return endpoint;
}

} // namespace CameraRemoteEndpoints

} // namespace orlentis
