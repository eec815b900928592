#include "NimbraUI/QRCode.h"

#include <qrencode.h>

#include <memory>

namespace nimbra::QRCode {

std::optional<QImage> image(const QString& text, int scale)
{
    if (scale <= 0)
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    // Data mode takes the bytes as they are (a text with NUL would end a C string early).
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code || code->width <= 0)
        return std::nullopt;
    const int modules = code->width;
    if (modules > 32767 / scale)
        return std::nullopt;
    QImage picture(modules * scale, modules * scale, QImage::Format_RGB32);
    if (picture.isNull())
        return std::nullopt;
    picture.fill(Qt::white);
    const QRgb black = qRgb(0, 0, 0);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            if (!(code->data[y * modules + x] & 1))
                continue;
            for (int dy = 0; dy < scale; ++dy) {
                auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y * scale + dy));
                for (int dx = 0; dx < scale; ++dx)
                    line[x * scale + dx] = black;
            }
        }
    }
    return picture;
}

} // namespace nimbra::QRCode
