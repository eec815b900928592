#include "CameraSupport/PeerText.h"

#include "CameraSupport/TypedName.h"

#include <QList>

namespace orlentis {

QString PeerText::plain(QStringView text, qsizetype maximumLength)
{
    if (maximumLength < 1)
        return {};
    QList<char32_t> kept;
    kept.reserve(std::min(text.size(), maximumLength + 1));
    for (const char32_t c : text.toUcs4()) {
        if (TypedName::isRefused(c))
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
