#include "CameraRTSP/RtspAuth.h"

#include "NimbraCore/UrlComponents.h"

#include <QCryptographicHash>
#include <QMap>

namespace orlentis {

namespace {

// Digest parameters by lower-cased name. Quotes toggle quoting and are dropped; backslashes are
// kept as they are. A bare word without "=" runs into the next name, as cameras' parsers do.
QMap<QString, QString> digestParameters(QStringView text)
{
    QMap<QString, QString> parameters;
    QString name;
    QString value;
    bool inValue = false;
    bool quoted = false;
    const auto finish = [&] {
        const QString trimmedName = name.trimmed();
        if (!trimmedName.isEmpty())
            parameters.insert(trimmedName.toLower(), value.trimmed());
        name.clear();
        value.clear();
        inValue = false;
        quoted = false;
    };
    for (const QChar c : text) {
        if (!inValue) {
            if (c == u'=')
                inValue = true;
            else if (c != u',')
                name.append(c);
        } else if (c == u'"') {
            quoted = !quoted;
        } else if (c == u',' && !quoted) {
            finish();
        } else {
            value.append(c);
        }
    }
    finish();
    return parameters;
}

// The text from a "Digest" challenge that follows a comma outside quotes, if the line holds one.
std::optional<QString> embeddedDigestChallenge(const QString& line)
{
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'"') {
            quoted = !quoted;
        } else if (line[i] == u',' && !quoted) {
            const QString rest = line.sliced(i + 1).trimmed();
            if (rest.startsWith(u"Digest ", Qt::CaseInsensitive))
                return rest;
        }
    }
    return std::nullopt;
}

QString md5Text(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

} // namespace

RtspAuth RtspAuth::parse(const std::optional<QString>& challenge)
{
    if (!challenge)
        return none();
    const QString text = challenge->trimmed();
    if (text.startsWith(u"Basic", Qt::CaseInsensitive))
        return basic();
    if (!text.startsWith(u"Digest", Qt::CaseInsensitive))
        return none();
    const auto parameters = digestParameters(QStringView(text).sliced(6));
    if (!parameters.contains(QStringLiteral("realm")) || !parameters.contains(QStringLiteral("nonce")))
        return none();
    const auto optionalValue = [&](const QString& key) -> std::optional<QString> {
        const auto it = parameters.constFind(key);
        return it == parameters.cend() ? std::nullopt : std::optional<QString>(*it);
    };
    return digest(parameters.value(QStringLiteral("realm")), parameters.value(QStringLiteral("nonce")),
                  optionalValue(QStringLiteral("opaque")), optionalValue(QStringLiteral("qop")));
}

RtspAuth RtspAuth::parse(const QStringList& challenges)
{
    RtspAuth chosen;
    for (const QString& challenge : challenges) {
        const RtspAuth offer = parse(std::optional<QString>(challenge));
        if (offer.kind == Kind::digest)
            return offer;
        if (offer.kind == Kind::basic) {
            // One line may carry several challenges ("Basic realm=x, Digest realm=x, nonce=y").
            if (const auto digestOffer = parse(embeddedDigestChallenge(challenge)); digestOffer.kind == Kind::digest)
                return digestOffer;
            chosen = offer;
        }
    }
    return chosen;
}

std::optional<QString> RtspAuth::authorization(const QString& username, const QString& password,
                                               RtspMethod method, const QString& uri, int /*cSeq*/) const
{
    switch (kind) {
    case Kind::none:
        return std::nullopt;
    case Kind::basic:
        return QStringLiteral("Basic ")
            + QString::fromLatin1((username + u':' + password).toUtf8().toBase64());
    case Kind::digest:
        break;
    }
    const QString ha1 = md5Text(username + u':' + realm + u':' + password);
    const QString ha2 = md5Text(rawValue(method) + u':' + uri);
    const QString response = md5Text(ha1 + u':' + nonce + u':' + ha2);
    // The query's character set of RFC 3986 besides the unreserved characters.
    const QString encodedUser = nimbra::percentEncoded(username, u"!$&'()*+,;=:@/?");
    const auto parameter = [](const char* name, const QString& value) {
        return QString::fromLatin1(name) + QStringLiteral("=\"") + value + u'"';
    };
    return QStringLiteral("Digest ")
        + QStringList{parameter("username", encodedUser), parameter("realm", realm), parameter("nonce", nonce),
                      parameter("uri", uri), parameter("response", response)}
              .join(QStringLiteral(", "));
}

QString RtspAuth::logDescription() const
{
    switch (kind) {
    case Kind::none:
        return QStringLiteral("none");
    case Kind::basic:
        return QStringLiteral("basic");
    case Kind::digest:
        break;
    }
    return QStringLiteral("digest realm=\"%1\" qop=%2 opaquePresent=%3")
        .arg(realm, qop.value_or(QStringLiteral("none")), opaque ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace orlentis
