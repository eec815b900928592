#include "RemoteAccess/CameraRemoteRedactor.h"

#include <QStringList>
#include "NimbraCore/UnicodeText.h"
#include <QUrlQuery>

namespace orlentis {

namespace {

QSet<QString> lowerCased(const QSet<QString>& names)
{
    QSet<QString> result;
    for (const QString& name : names)
        result.insert(name.toLower());
    return result;
}

} // namespace

CameraRemoteRedactor::CameraRemoteRedactor(QString replacement, int visibleSuffixCharacterCount, const QSet<QString>& headerNames,
                                           const QSet<QString>& queryItemNames, const QSet<QString>& pathMarkers)
    : replacement(std::move(replacement))
    , visibleSuffixCharacterCount(std::max(0, visibleSuffixCharacterCount))
    , sensitiveHeaderNames(lowerCased(headerNames))
    , sensitiveQueryItemNames(lowerCased(queryItemNames))
    , sensitivePathMarkers(lowerCased(pathMarkers))
{
}

const CameraRemoteRedactor& CameraRemoteRedactor::standard()
{
    // Beyond the service's own names, the usual names of credentials in query strings.
    static const CameraRemoteRedactor redactor(
        QStringLiteral("redacted"), 4,
        {QStringLiteral("authorization"), QStringLiteral("cookie"), QStringLiteral("set-cookie"), QStringLiteral("x-api-key"),
         QStringLiteral("x-orlentis-token")},
        {QStringLiteral("token"), QStringLiteral("code"), QStringLiteral("invite"), QStringLiteral("key"), QStringLiteral("preAuthKey"),
         QStringLiteral("payload"), QStringLiteral("signature"), QStringLiteral("access_token"), QStringLiteral("api_key"),
         QStringLiteral("apikey"), QStringLiteral("auth"), QStringLiteral("password"), QStringLiteral("secret"), QStringLiteral("sig")},
        {QStringLiteral("rendezvous"), QStringLiteral("invites")});
    return redactor;
}

QString CameraRemoteRedactor::token(const std::optional<QString>& value) const
{
    if (!value || value->isEmpty() || visibleSuffixCharacterCount == 0)
        return replacement;
    const QList<qsizetype> boundaries = nimbra::graphemeEnds(*value);
    if (boundaries.size() <= visibleSuffixCharacterCount)
        return replacement;
    const qsizetype start = boundaries[boundaries.size() - 1 - visibleSuffixCharacterCount];
    return replacement + QStringLiteral("...") + value->mid(start);
}

std::map<QString, QString> CameraRemoteRedactor::headers(const std::map<QString, QString>& fields) const
{
    std::map<QString, QString> result;
    for (const auto& [name, value] : fields)
        result.emplace(name, sensitiveHeaderNames.contains(name.toLower()) ? token(value) : value);
    return result;
}

QString CameraRemoteRedactor::url(const QUrl& input) const
{
    if (!input.isValid() || input.scheme().isEmpty())
        return kUnreadableURL;
    QUrl url = input;
    if (!url.userName().isEmpty())
        url.setUserName(replacement);
    url.setPassword(QString());
    if (url.hasQuery()) {
        const QUrlQuery query(url);
        QUrlQuery redacted;
        for (const auto& [name, value] : query.queryItems(QUrl::FullyEncoded)) {
            const QString decodedName = QUrl::fromPercentEncoding(name.toUtf8());
            redacted.addQueryItem(name, sensitiveQueryItemNames.contains(decodedName.toLower()) ? replacement : value);
        }
        url.setQuery(redacted);
    }
    const QString path = url.path();
    QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
    if (!segments.isEmpty()) {
        bool replaceNext = false;
        for (QString& segment : segments) {
            if (replaceNext) {
                segment = replacement;
                replaceNext = false;
            } else if (sensitivePathMarkers.contains(segment.toLower())) {
                replaceNext = true;
            }
        }
        QString rebuilt = segments.join(u'/');
        if (path.startsWith(u'/'))
            rebuilt.prepend(u'/');
        if (path.size() > 1 && path.endsWith(u'/'))
            rebuilt.append(u'/');
        if (rebuilt != path)
            url.setPath(rebuilt);
    }
    return url.isValid() ? url.toString(QUrl::FullyEncoded) : kUnreadableURL;
}

} // namespace orlentis
