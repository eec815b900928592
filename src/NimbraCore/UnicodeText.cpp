#include "NimbraCore/UnicodeText.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace nimbra {

namespace {
bool isWhiteSpaceOrNewline(QChar c)
{
    // QChar::isSpace covers the separator categories, \t..\r, and U+0085.
    return c.isSpace();
}
} // namespace

QString trimmedText(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isWhiteSpaceOrNewline(text[begin]))
        ++begin;
    while (end > begin && isWhiteSpaceOrNewline(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}

bool isBlankText(QStringView text)
{
    for (const QChar c : text) {
        if (!isWhiteSpaceOrNewline(c))
            return false;
    }
    return true;
}

std::optional<QString> nonBlankTrimmed(QStringView text)
{
    QString trimmed = trimmedText(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

bool canonicallyEqual(QStringView a, QStringView b)
{
    if (a == b)
        return true;
    return a.toString().normalized(QString::NormalizationForm_D) == b.toString().normalized(QString::NormalizationForm_D);
}

QString lowercasedText(QStringView text)
{
    return text.toString().toLower();
}

std::strong_ordering compareCodePoints(QStringView a, QStringView b)
{
    // UTF-16 units compare in code point order once surrogates (U+10000 and above) move past
    // U+E000..U+FFFF.
    auto fix = [](char16_t unit) -> int { return unit >= 0xE000 ? unit - 0x800 : unit >= 0xD800 ? unit + 0x2000 : unit; };
    const qsizetype length = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x != y)
            return fix(x) <=> fix(y);
    }
    return a.size() <=> b.size();
}

QString truncatedToUTF16(QStringView text, qsizetype limit)
{
    if (text.size() <= limit)
        return text.toString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.toString());
    qsizetype end = 0;
    for (qsizetype next = finder.toNextBoundary(); next != -1 && next <= limit; next = finder.toNextBoundary())
        end = next;
    return text.left(end).toString();
}

qsizetype graphemeCount(QStringView text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.toString());
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace nimbra
