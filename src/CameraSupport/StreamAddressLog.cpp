#include "CameraSupport/StreamAddressLog.h"

namespace orlentis {

QString StreamAddressLog::text(const QUrl& address)
{
    if (!address.isValid() || address.scheme().isEmpty() || address.host().isEmpty())
        return QStringLiteral("[redacted]");
    const QString scheme = address.scheme().toLower();
    const int defaultPort = scheme == u"rtsps" ? 322 : scheme == u"https" ? 443 : scheme == u"http" ? 80 : 554;
    const QString host = address.host(QUrl::FullyEncoded);
    return scheme + QStringLiteral("://") + (host.contains(u':') ? u'[' + host + u']' : host) + u':'
           + QString::number(address.port(defaultPort));
}

QString StreamAddressLog::text(const QString& address)
{
    return text(QUrl(address, QUrl::StrictMode));
}

} // namespace orlentis
