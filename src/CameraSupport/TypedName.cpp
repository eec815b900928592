#include "CameraSupport/TypedName.h"

#include <QList>

namespace orlentis {

bool TypedName::isRefused(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool TypedName::hasRefusedCharacter(QStringView text)
{
    for (const char32_t c : text.toUcs4()) {
        if (isRefused(c))
            return true;
    }
    return false;
}

std::optional<QString> TypedName::problem(QStringView text, qsizetype limit, QStringView subject)
{
    if (hasRefusedCharacter(text))
        return QStringLiteral("Remove tabs, line breaks, and other control characters.");
    if (text.toUcs4().size() > limit)
        return QStringLiteral("This %1 is too long. Use at most %2 characters.").arg(subject).arg(limit);
    return std::nullopt;
}

QString TypedName::display(QStringView text)
{
    if (!hasRefusedCharacter(text))
        return text.toString();
    QList<char32_t> kept;
    kept.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (!isRefused(c))
            kept.append(c);
    }
    return QString::fromUcs4(kept.constData(), kept.size());
}

} // namespace orlentis
