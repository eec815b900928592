#include "NimbraCore/Base64URL.h"

namespace nimbra {

namespace {

// The 6-bit value of a base64url digit, or -1.
int digitValue(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 26;
    if (c >= u'0' && c <= u'9')
        return c - u'0' + 52;
    if (c == u'-')
        return 62;
    if (c == u'_')
        return 63;
    return -1;
}

} // namespace

QString base64URLEncoded(QByteArrayView bytes)
{
    return QString::fromLatin1(
        bytes.toByteArray().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<QByteArray> base64URLDecoded(QStringView text)
{
    // Up to two "=" may already end the text; together with the ones padding adds they must
    // complete the last group of four.
    qsizetype digits = text.size();
    while (digits > 0 && text[digits - 1] == u'=')
        --digits;
    const qsizetype padded = (text.size() + 3) / 4 * 4;
    if (padded - digits > 2)
        return std::nullopt;

    QByteArray bytes;
    bytes.reserve(digits * 3 / 4);
    quint32 buffer = 0;
    int bits = 0;
    for (qsizetype i = 0; i < digits; ++i) {
        const int value = digitValue(text[i].unicode());
        if (value < 0)
            return std::nullopt;
        buffer = (buffer << 6) | quint32(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.append(char((buffer >> bits) & 0xFF));
        }
    }
    return bytes;
}

} // namespace nimbra
