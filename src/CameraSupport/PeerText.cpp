#include "CameraSupport/PeerText.h"

#include <QList>

namespace orlentis {

namespace {

bool isDropped(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString PeerText::plain(QStringView text, qsizetype maximumLength)
{
    if (maximumLength < 1)
        return {};
    QList<char32_t> kept;
    kept.reserve(std::min(text.size(), maximumLength + 1));
    for (const char32_t c : text.toUcs4()) {
        if (isDropped(c))
            continue;
        if (kept.size() == maximumLength) {
            kept.back() = U'…';
            break;
        }
        kept.append(c);
    }
    return QString::fromUcs4(kept.constData(), kept.size());
}

} // namespace orlentis
