#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace nimbra {

// A QR code (error correction level M, 8-bit mode) of a text's UTF-8 bytes: black modules on white,
// each `scale` by `scale` pixels, without a quiet zone (the sheet draws one). Any thread.
namespace QRCode {
std::optional<QImage> image(const QString& text, int scale);
}

} // namespace nimbra
