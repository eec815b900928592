#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace nimbra {

// Random tokens and SHA-256 digests of the service's sign-in flows.
class NimbraToken {
public:
    NimbraToken() = delete;

    // 32 random bytes as base64url without padding: 43 characters of A–Z, a–z, 0–9, "-", "_".
    static QString random();
    // `count` bytes from the system's secure generator. A generator failure aborts the process:
    // a predictable or part-filled buffer would become a guessable sign-in secret.
    static QByteArray randomBytes(qsizetype count);

    static QString sha256Base64URL(QStringView text);
    // 64 lower-case hexadecimal digits; a text is digested as its UTF-8 bytes.
    static QString sha256Hex(QStringView text);
    static QString sha256Hex(QByteArrayView bytes);

    // 32 to 128 bytes, each an ASCII letter, digit, "-" or "_".
    static bool isOpaque(QStringView text);
};

} // namespace nimbra
