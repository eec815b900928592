#include "NimbraCore/NimbraToken.h"

#include "NimbraCore/Base64URL.h"
#include "NimbraCore/NimbraLogger.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace nimbra {

namespace {

[[noreturn]] void abortWithCryptoFailure(const QString& what)
{
    NimbraLogger(QStringLiteral("token")).error(what);
    std::abort();
}

QByteArray sha256(QByteArrayView bytes)
{
    QByteArray digest(32, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), size_t(bytes.size()), reinterpret_cast<unsigned char*>(digest.data()), &length,
                   EVP_sha256(), nullptr) != 1
        || length != 32)
        abortWithCryptoFailure(QStringLiteral("SHA-256 failed"));
    return digest;
}

bool isTokenCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-'
           || u == u'_';
}

} // namespace

QString NimbraToken::random()
{
    return base64URLEncoded(randomBytes(32));
}

QByteArray NimbraToken::randomBytes(qsizetype count)
{
    QByteArray bytes(std::max<qsizetype>(count, 0), Qt::Uninitialized);
    for (qsizetype offset = 0; offset < bytes.size();) {
        const int chunk = int(std::min<qsizetype>(bytes.size() - offset, INT_MAX));
        if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data() + offset), chunk) != 1)
            abortWithCryptoFailure(QStringLiteral("The secure random generator failed"));
        offset += chunk;
    }
    return bytes;
}

QString NimbraToken::sha256Base64URL(QStringView text)
{
    return base64URLEncoded(sha256(text.toUtf8()));
}

QString NimbraToken::sha256Hex(QStringView text)
{
    return sha256Hex(QByteArrayView(text.toUtf8()));
}

QString NimbraToken::sha256Hex(QByteArrayView bytes)
{
    return QString::fromLatin1(sha256(bytes).toHex());
}

bool NimbraToken::isOpaque(QStringView text)
{
    // All-ASCII text has as many UTF-8 bytes as characters.
    return text.size() >= 32 && text.size() <= 128 && std::all_of(text.begin(), text.end(), isTokenCharacter);
}

} // namespace nimbra
