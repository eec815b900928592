#include "CameraONVIF/OnvifEndpointRouting.h"

namespace orlentis {

namespace {

int defaultPort(const QString& scheme)
{
    return scheme == QStringLiteral("https") ? 443 : 80;
}

QString originKey(const OnvifEndpointRouting::Origin& origin)
{
    return origin.scheme + QStringLiteral("://") + origin.host + u':' + QString::number(origin.port);
}

} // namespace

std::optional<OnvifEndpointRouting::Origin> OnvifEndpointRouting::Origin::from(const QUrl& url)
{
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))
        return std::nullopt;
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return std::nullopt;
    return Origin{scheme, host, url.port(defaultPort(scheme))};
}

QUrl OnvifEndpointRouting::Origin::apply(const QUrl& url) const
{
    QUrl moved = url;
    moved.setScheme(scheme);
    moved.setPort(port == defaultPort(scheme) ? -1 : port);
    return moved.isValid() ? moved : url;
}

QUrl OnvifEndpointRouting::resolve(const QUrl& url) const
{
    if (const auto redirected = m_redirectedURLs.constFind(url); redirected != m_redirectedURLs.constEnd())
        return *redirected;
    const auto origin = Origin::from(url);
    if (!origin)
        return url;
    if (const auto secure = m_secureOrigins.constFind(originKey(*origin)); secure != m_secureOrigins.constEnd())
        return secure->apply(url);
    return url;
}

QUrl OnvifEndpointRouting::serviceURL(const QUrl& advertised, const QUrl& endpoint)
{
    QUrl resolvedEndpoint;
    {
        std::lock_guard guard(m_lock);
        resolvedEndpoint = resolve(endpoint);
    }
    const auto advertisedOrigin = Origin::from(advertised);
    const auto endpointOrigin = Origin::from(resolvedEndpoint);
    if (!endpointOrigin)
        return advertised;
    if (!advertisedOrigin || advertisedOrigin->host != endpointOrigin->host) {
        // Another host (or no usable origin): the configured origin, the advertised path and query.
        QUrl moved = resolvedEndpoint;
        moved.setUserInfo({});
        moved.setPath(advertised.path(QUrl::FullyEncoded), QUrl::TolerantMode);
        moved.setQuery(advertised.query(QUrl::FullyEncoded), QUrl::TolerantMode);
        moved.setFragment({});
        return moved.isValid() ? moved : resolvedEndpoint;
    }
    QUrl moved = advertised;
    if (endpointOrigin->scheme == QStringLiteral("https") && advertisedOrigin->scheme == QStringLiteral("http"))
        return endpointOrigin->apply(advertised);
    if (endpointOrigin->scheme == advertisedOrigin->scheme && resolvedEndpoint.port() != -1)
        moved.setPort(resolvedEndpoint.port());
    return moved.isValid() ? moved : advertised;
}

void OnvifEndpointRouting::recordResponse(const QUrl& requested, const QUrl& final)
{
    const auto from = Origin::from(requested);
    const auto to = Origin::from(final);
    if (!from || !to || from->host != to->host)
        return;
    if (from->scheme == QStringLiteral("https") && to->scheme == QStringLiteral("http"))
        return;
    std::lock_guard guard(m_lock);
    if (requested != final)
        m_redirectedURLs.insert(requested, final);
    if (from->scheme == QStringLiteral("http") && to->scheme == QStringLiteral("https"))
        m_secureOrigins.insert(originKey(*from), *to);
}

std::optional<QUrl> OnvifEndpointRouting::redirectedRequest(const QUrl& initial, const QUrl& response,
                                                            const QUrl& proposed)
{
    const auto x = Origin::from(initial);
    const auto r = Origin::from(response);
    const auto y = Origin::from(proposed);
    if (!x || !r || !y)
        return std::nullopt;
    if (x->host != r->host || r->host != y->host)
        return std::nullopt;
    if ((r->scheme == QStringLiteral("https") || x->scheme == QStringLiteral("https"))
        && y->scheme == QStringLiteral("http"))
        return std::nullopt;
    if (!proposed.userName().isEmpty() || !proposed.password().isEmpty())
        return std::nullopt;
    if (*r == *y && response.path(QUrl::FullyEncoded) == proposed.path(QUrl::FullyEncoded)
        && response.hasQuery() == proposed.hasQuery()
        && response.query(QUrl::FullyEncoded) == proposed.query(QUrl::FullyEncoded))
        return std::nullopt;
    return proposed;
}

} // namespace orlentis
