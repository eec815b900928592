#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace nimbra {

// Base64url of RFC 4648 section 5, written without padding.
QString base64URLEncoded(QByteArrayView bytes);

// The bytes of a base64url text, or nothing when the text is not base64url. Padding is
// optional; blanks, line breaks and a length that padding cannot complete are refused
// (Qt's own decoder skips them).
std::optional<QByteArray> base64URLDecoded(QStringView text);

} // namespace nimbra
