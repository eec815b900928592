#include "CameraSupport/TypedName.h"

#include "NimbraCore/UnicodeText.h"

#include <QList>

namespace orlentis {

namespace {

// Where a name sent by a peer breaks its line: these read as a space between two words.
bool isBreak(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// A run of blanks holding a break becomes one space (blanks written as spaces stay), the other
// refused characters go and the ends are trimmed.
QString readable(QStringView text)
{
    QList<char32_t> kept;
    kept.reserve(text.size());
    qsizetype blanks = 0;
    bool runHasBreak = false;
    const auto endRun = [&] {
        const qsizetype count = runHasBreak ? 1 : blanks;
        if (!kept.isEmpty())
            kept.insert(kept.size(), count, U' ');
        blanks = 0;
        runHasBreak = false;
    };
    for (const char32_t c : text.toUcs4()) {
        if (isBreak(c) || c == U' ') {
            ++blanks;
            runHasBreak = runHasBreak || c != U' ';
            continue;
        }
        if (TypedName::isRefused(c))
            continue;
        if (blanks > 0)
            endRun();
        kept.append(c);
    }
    return QString::fromUcs4(kept.constData(), kept.size()).trimmed();
}

} // namespace

bool TypedName::isRefused(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)
           || c == 0x2028 || c == 0x2029 || c == 0xFFFE || c == 0xFFFF;
}

bool TypedName::hasRefusedCharacter(QStringView text)
{
    for (const char32_t c : text.toUcs4()) {
        if (isRefused(c))
            return true;
    }
    return false;
}

qsizetype TypedName::length(QStringView text)
{
    return nimbra::graphemeCount(text);
}

QString TypedName::prefix(QStringView text, qsizetype limit)
{
    return nimbra::truncatedToGraphemes(text, limit);
}

std::optional<QString> TypedName::problem(QStringView text, qsizetype limit, QStringView subject)
{
    if (hasRefusedCharacter(text))
        return QStringLiteral("Remove tabs, line breaks, and other control characters.");
    if (text.size() > limit && length(text) > limit)
        return QStringLiteral("This %1 is too long. Use at most %2 characters.").arg(subject).arg(limit);
    return std::nullopt;
}

QString TypedName::display(QStringView text)
{
    if (!hasRefusedCharacter(text))
        return text.toString();
    return readable(text);
}

QString TypedName::fromNetwork(QStringView text, qsizetype limit)
{
    return prefix(readable(text), limit).trimmed();
}

QString TypedName::fromNetwork(std::initializer_list<QStringView> candidates, qsizetype limit)
{
    for (const QStringView candidate : candidates) {
        if (QString name = fromNetwork(candidate, limit); !name.isEmpty())
            return name;
    }
    return {};
}

} // namespace orlentis
