#include "NimbraCore/UrlComponents.h"

#include <QStringDecoder>

namespace nimbra {

namespace {

bool isAlpha(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isHex(char16_t c) { return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
bool isUnreserved(char16_t c) { return isAlpha(c) || isDigit(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~'; }
bool isSubDelim(char16_t c) { return QStringView(u"!$&'()*+,;=").contains(QChar(c)); }

// Every character is allowed by `extra` rules or is a valid percent-escape.
template <typename Allowed>
bool isValidComponent(QStringView text, Allowed allowed)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'%') {
            if (i + 2 >= text.size() || !isHex(text[i + 1].unicode()) || !isHex(text[i + 2].unicode()))
                return false;
            i += 2;
            continue;
        }
        if (!allowed(c))
            return false;
    }
    return true;
}

bool isUserInfoChar(char16_t c) { return isUnreserved(c) || isSubDelim(c) || c == u':'; }
bool isRegNameChar(char16_t c) { return isUnreserved(c) || isSubDelim(c); }
bool isPChar(char16_t c) { return isUnreserved(c) || isSubDelim(c) || c == u':' || c == u'@'; }
bool isPathChar(char16_t c) { return isPChar(c) || c == u'/'; }
bool isQueryChar(char16_t c) { return isPChar(c) || c == u'/' || c == u'?'; }

bool isValidHost(QStringView host)
{
    if (host.startsWith(u'[')) {
        if (!host.endsWith(u']') || host.size() < 3)
            return false;
        for (const QChar ch : host.mid(1, host.size() - 2)) {
            const char16_t c = ch.unicode();
            if (!(isHex(c) || c == u':' || c == u'.' || isUnreserved(c) || isSubDelim(c)))
                return false;
        }
        return true;
    }
    return isValidComponent(host, isRegNameChar);
}

} // namespace

QString percentEncoded(QStringView text, QStringView allowed)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(text.size());
    const QByteArray utf8 = text.toUtf8();
    for (const char ch : utf8) {
        const auto b = static_cast<unsigned char>(ch);
        const char16_t c = b;
        if (b < 0x80 && (isUnreserved(c) || allowed.contains(QChar(c)))) {
            out.append(QChar(c));
        } else {
            out.append(u'%');
            out.append(QChar(hex[b >> 4]));
            out.append(QChar(hex[b & 0xF]));
        }
    }
    return out;
}

std::optional<QString> percentDecoded(QStringView text)
{
    if (!text.contains(u'%'))
        return text.toString();
    QByteArray bytes;
    const QByteArray utf8 = text.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '%') {
            bytes.append(utf8[i]);
            continue;
        }
        if (i + 2 >= utf8.size() || !isHex(char16_t(utf8[i + 1])) || !isHex(char16_t(utf8[i + 2])))
            return std::nullopt;
        bytes.append(char(QByteArray::fromHex(utf8.mid(i + 1, 2)).at(0)));
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

std::optional<UrlComponents> UrlComponents::parse(QStringView text)
{
    UrlComponents result;
    QStringView rest = text;

    // Scheme: letters, digits, "+", "-", "." up to the first ":" that precedes any "/", "?" or "#".
    const qsizetype colon = rest.indexOf(u':');
    if (colon > 0) {
        const QStringView candidate = rest.first(colon);
        bool isScheme = isAlpha(candidate[0].unicode());
        for (const QChar ch : candidate) {
            const char16_t c = ch.unicode();
            if (!(isAlpha(c) || isDigit(c) || c == u'+' || c == u'-' || c == u'.'))
                isScheme = false;
        }
        if (isScheme) {
            result.scheme = candidate.toString();
            rest = rest.mid(colon + 1);
        } else {
            // A first segment with ":" that is no scheme makes the reference ambiguous.
            const qsizetype slash = rest.indexOf(u'/');
            if (slash < 0 || colon < slash) {
                const qsizetype stop = std::min<qsizetype>(rest.indexOf(u'?') < 0 ? rest.size() : rest.indexOf(u'?'),
                                                            rest.indexOf(u'#') < 0 ? rest.size() : rest.indexOf(u'#'));
                if (colon < stop)
                    return std::nullopt;
            }
        }
    } else if (colon == 0) {
        return std::nullopt;
    }

    const qsizetype hashAt = rest.indexOf(u'#');
    if (hashAt >= 0) {
        const QStringView fragment = rest.mid(hashAt + 1);
        if (!isValidComponent(fragment, isQueryChar))
            return std::nullopt;
        result.percentEncodedFragment = fragment.toString();
        rest = rest.first(hashAt);
    }
    const qsizetype questionAt = rest.indexOf(u'?');
    if (questionAt >= 0) {
        const QStringView query = rest.mid(questionAt + 1);
        if (!isValidComponent(query, isQueryChar))
            return std::nullopt;
        result.percentEncodedQuery = query.toString();
        rest = rest.first(questionAt);
    }

    if (rest.startsWith(u"//")) {
        rest = rest.mid(2);
        const qsizetype slash = rest.indexOf(u'/');
        QStringView authority = slash >= 0 ? rest.first(slash) : rest;
        rest = slash >= 0 ? rest.mid(slash) : QStringView();

        const qsizetype at = authority.indexOf(u'@');
        if (at >= 0) {
            const QStringView userInfo = authority.first(at);
            authority = authority.mid(at + 1);
            if (authority.contains(u'@') || !isValidComponent(userInfo, isUserInfoChar))
                return std::nullopt;
            const qsizetype split = userInfo.indexOf(u':');
            if (split >= 0) {
                result.percentEncodedUser = userInfo.first(split).toString();
                result.percentEncodedPassword = userInfo.mid(split + 1).toString();
            } else {
                result.percentEncodedUser = userInfo.toString();
            }
        }

        QStringView host = authority;
        qsizetype portColon = -1;
        if (authority.startsWith(u'[')) {
            const qsizetype close = authority.indexOf(u']');
            if (close < 0)
                return std::nullopt;
            host = authority.first(close + 1);
            if (close + 1 < authority.size()) {
                if (authority[close + 1] != u':')
                    return std::nullopt;
                portColon = close + 1;
            }
        } else {
            portColon = authority.lastIndexOf(u':');
            if (portColon >= 0)
                host = authority.first(portColon);
        }
        if (portColon >= 0) {
            const QStringView portText = authority.mid(portColon + 1);
            if (!portText.isEmpty()) {
                if (portText.size() > 5)
                    return std::nullopt;
                int port = 0;
                for (const QChar ch : portText) {
                    if (!isDigit(ch.unicode()))
                        return std::nullopt;
                    port = port * 10 + (ch.unicode() - u'0');
                }
                if (port > 65535)
                    return std::nullopt;
                result.port = port;
                result.writtenPort = portText.toString();
            }
        }
        if (!isValidHost(host))
            return std::nullopt;
        result.percentEncodedHost = host.toString();
    }

    if (!isValidComponent(rest, isPathChar))
        return std::nullopt;
    result.percentEncodedPath = rest.toString();
    return result;
}

std::optional<QString> UrlComponents::user() const
{
    return percentEncodedUser ? percentDecoded(*percentEncodedUser) : std::nullopt;
}

std::optional<QString> UrlComponents::password() const
{
    return percentEncodedPassword ? percentDecoded(*percentEncodedPassword) : std::nullopt;
}

std::optional<QString> UrlComponents::host() const
{
    return percentEncodedHost ? percentDecoded(*percentEncodedHost) : std::nullopt;
}

QString UrlComponents::path() const
{
    return percentDecoded(percentEncodedPath).value_or(percentEncodedPath);
}

std::optional<QList<UrlComponents::QueryItem>> UrlComponents::queryItems() const
{
    if (!percentEncodedQuery)
        return std::nullopt;
    QList<QueryItem> items;
    if (percentEncodedQuery->isEmpty())
        return items;
    for (const QStringView part : QStringView(*percentEncodedQuery).split(u'&')) {
        QueryItem item;
        const qsizetype equals = part.indexOf(u'=');
        const QStringView name = equals >= 0 ? part.first(equals) : part;
        item.name = percentDecoded(name).value_or(name.toString());
        if (equals >= 0) {
            const QStringView value = part.mid(equals + 1);
            item.value = percentDecoded(value).value_or(value.toString());
        }
        items.append(item);
    }
    return items;
}

void UrlComponents::setUser(const std::optional<QString>& user)
{
    percentEncodedUser = user ? std::optional(percentEncoded(*user, u"!$&'()*+,;=")) : std::nullopt;
}

void UrlComponents::setPassword(const std::optional<QString>& password)
{
    percentEncodedPassword = password ? std::optional(percentEncoded(*password, u"!$&'()*+,;=")) : std::nullopt;
}

bool UrlComponents::setHost(const std::optional<QString>& host)
{
    if (!host) {
        percentEncodedHost.reset();
        return true;
    }
    if (host->startsWith(u'[')) {
        if (!isValidHost(*host))
            return false;
        percentEncodedHost = *host;
        return true;
    }
    for (const QChar ch : *host) {
        if (ch.isSpace() || QStringView(u"/?#@[]:%\\").contains(ch) || ch.unicode() < 0x20 || ch.unicode() == 0x7F)
            return false;
    }
    percentEncodedHost = percentEncoded(*host, u"!$&'()*+,;=");
    return true;
}

void UrlComponents::setPath(const QString& path)
{
    percentEncodedPath = percentEncoded(path, u"!$&'()*+,;=:@/");
}

void UrlComponents::setQueryItems(const std::optional<QList<QueryItem>>& items)
{
    if (!items) {
        percentEncodedQuery.reset();
        return;
    }
    // "&", "=", "+" and "#" stay escaped inside names and values so they cannot split items.
    static const QString allowed = QStringLiteral("!$'()*,;:@/?");
    QStringList parts;
    for (const QueryItem& item : *items) {
        QString part = percentEncoded(item.name, allowed);
        if (item.value)
            part += u'=' + percentEncoded(*item.value, allowed);
        parts.append(part);
    }
    percentEncodedQuery = parts.join(u'&');
}

QString UrlComponents::toString() const
{
    QString out;
    if (scheme)
        out += *scheme + u':';
    if (percentEncodedHost) {
        out += u"//";
        if (percentEncodedUser) {
            out += *percentEncodedUser;
            if (percentEncodedPassword)
                out += u':' + *percentEncodedPassword;
            out += u'@';
        } else if (percentEncodedPassword) {
            out += u':' + *percentEncodedPassword + u'@';
        }
        out += *percentEncodedHost;
        if (port)
            out += u':' + (writtenPort && writtenPort->toInt() == *port ? *writtenPort : QString::number(*port));
        if (!percentEncodedPath.isEmpty() && !percentEncodedPath.startsWith(u'/'))
            out += u'/';
    }
    out += percentEncodedPath;
    if (percentEncodedQuery)
        out += u'?' + *percentEncodedQuery;
    if (percentEncodedFragment)
        out += u'#' + *percentEncodedFragment;
    return out;
}

} // namespace nimbra
