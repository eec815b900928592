#include "CameraONVIF/OnvifHttpAuthentication.h"

#include <QCryptographicHash>
#include <QHash>

namespace orlentis {

namespace {

QByteArray md5(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// The auth-params after the scheme name: name=token or name="quoted string".
QHash<QByteArray, QByteArray> parameters(QByteArrayView text)
{
    QHash<QByteArray, QByteArray> found;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == ',' || text[i] == '\t'))
            ++i;
        const qsizetype nameStart = i;
        while (i < text.size() && text[i] != '=' && text[i] != ',' && text[i] != ' ')
            ++i;
        const QByteArray name = text.sliced(nameStart, i - nameStart).toByteArray().toLower();
        while (i < text.size() && text[i] == ' ')
            ++i;
        if (i >= text.size() || text[i] != '=') {
            continue;
        }
        ++i;
        while (i < text.size() && text[i] == ' ')
            ++i;
        QByteArray value;
        if (i < text.size() && text[i] == '"') {
            ++i;
            while (i < text.size() && text[i] != '"') {
                if (text[i] == '\\' && i + 1 < text.size())
                    ++i;
                value.append(text[i++]);
            }
            ++i;
        } else {
            while (i < text.size() && text[i] != ',')
                value.append(text[i++]);
            value = value.trimmed();
        }
        if (!name.isEmpty())
            found.insert(name, value);
    }
    return found;
}

QByteArray quoted(const QString& text)
{
    QByteArray value = text.toUtf8();
    value.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + value + '"';
}

} // namespace

std::optional<OnvifHttpAuthentication> OnvifHttpAuthentication::fromChallenges(const QList<QByteArray>& values)
{
    std::optional<OnvifHttpAuthentication> basic;
    for (const QByteArray& raw : values) {
        const QByteArray value = raw.trimmed();
        const qsizetype space = value.indexOf(' ');
        const QByteArray scheme = (space < 0 ? value : value.left(space)).toLower();
        const auto params = parameters(space < 0 ? QByteArrayView() : QByteArrayView(value).sliced(space + 1));
        if (scheme == "digest") {
            const QByteArray algorithm = params.value("algorithm", "MD5").toUpper();
            if (algorithm != "MD5" || !params.contains("realm") || !params.contains("nonce"))
                continue;
            OnvifHttpAuthentication digest;
            digest.scheme = Scheme::digest;
            digest.realm = QString::fromUtf8(params.value("realm"));
            digest.nonce = QString::fromUtf8(params.value("nonce"));
            if (params.contains("opaque"))
                digest.opaque = QString::fromUtf8(params.value("opaque"));
            if (params.contains("qop")) {
                const QList<QByteArray> offered = params.value("qop").split(',');
                digest.qopAuth = std::any_of(offered.begin(), offered.end(),
                                             [](const QByteArray& q) { return q.trimmed().toLower() == "auth"; });
                if (!digest.qopAuth)
                    continue;
            }
            return digest;
        }
        if (scheme == "basic" && !basic) {
            OnvifHttpAuthentication plain;
            plain.realm = QString::fromUtf8(params.value("realm"));
            basic = plain;
        }
    }
    return basic;
}

QByteArray OnvifHttpAuthentication::authorization(const QString& username, const QString& password,
                                                  const QByteArray& method, const QByteArray& uri,
                                                  const QByteArray& clientNonce) const
{
    if (scheme == Scheme::basic)
        return "Basic " + (username + u':' + password).toUtf8().toBase64();
    const QByteArray ha1 = md5(username.toUtf8() + ':' + realm.toUtf8() + ':' + password.toUtf8());
    const QByteArray ha2 = md5(method + ':' + uri);
    QByteArray header = "Digest username=" + quoted(username) + ", realm=" + quoted(realm)
                        + ", nonce=" + quoted(nonce) + ", uri=" + quoted(QString::fromUtf8(uri));
    if (qopAuth) {
        const QByteArray count = "00000001";
        const QByteArray response = md5(ha1 + ':' + nonce.toUtf8() + ':' + count + ':' + clientNonce + ":auth:" + ha2);
        header += ", qop=auth, nc=" + count + ", cnonce=\"" + clientNonce + "\", response=\"" + response + '"';
    } else {
        header += ", response=\"" + md5(ha1 + ':' + nonce.toUtf8() + ':' + ha2) + '"';
    }
    header += ", algorithm=MD5";
    if (opaque)
        header += ", opaque=" + quoted(*opaque);
    return header;
}

} // namespace orlentis
