#include "NimbraCore/NimbraConfiguration.h"

#include "NimbraCore/UrlComponents.h"

namespace nimbra {

const QUrl& NimbraConfiguration::productionBaseURL()
{
    static const QUrl url(QStringLiteral("https://api.tessmor.com"), QUrl::StrictMode);
    return url;
}

const QUrl& NimbraConfiguration::stagingBaseURL()
{
    static const QUrl url(QStringLiteral("https://staging-api.tessmor.com"), QUrl::StrictMode);
    return url;
}

QUrl NimbraConfiguration::apiURL() const
{
    QString path = baseURL.path(QUrl::FullyEncoded);
    if (!path.endsWith(u'/'))
        path.append(u'/');
    // A "/" or "?" in the identifier is escaped so it stays one segment.
    path += percentEncoded(projectID, u"!$&'()*+,;=:@") + QStringLiteral("/v1");
    QUrl url = baseURL;
    url.setPath(path, QUrl::TolerantMode);
    return url;
}

} // namespace nimbra
