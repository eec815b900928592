#include "NimbraCore/UnicodeText.h"

#include <unicode/ubrk.h>

#include <algorithm>
#include <climits>
#include <memory>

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

QList<qsizetype> graphemeEnds(QStringView text)
{
    QList<qsizetype> ends;
    if (text.isEmpty())
        return ends;
    // Each cluster holds at least one unit: with a text longer than ICU's int takes, fall back to
    // code points so nothing is ever cut inside a surrogate pair.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> iterator(nullptr, &ubrk_close);
    if (text.size() <= INT_MAX)
        iterator.reset(ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(text.utf16()),
                                 static_cast<int32_t>(text.size()), &status));
    if (!iterator || U_FAILURE(status)) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (!(text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()))
                ends.append(i + 1);
        }
        return ends;
    }
    for (int32_t next = ubrk_next(iterator.get()); next != UBRK_DONE; next = ubrk_next(iterator.get()))
        ends.append(next);
    return ends;
}

QString truncatedToUTF16(QStringView text, qsizetype limit)
{
    if (text.size() <= limit)
        return text.toString();
    qsizetype end = 0;
    for (const qsizetype next : graphemeEnds(text)) {
        if (next > limit)
            break;
        end = next;
    }
    return text.left(end).toString();
}

QString truncatedToGraphemes(QStringView text, qsizetype count)
{
    // Every character takes at least one UTF-16 unit: a text this short has no more characters.
    if (text.size() <= count)
        return text.toString();
    if (count <= 0)
        return {};
    const QList<qsizetype> ends = graphemeEnds(text);
    return ends.size() <= count ? text.toString() : text.left(ends[count - 1]).toString();
}

qsizetype graphemeCount(QStringView text)
{
    return graphemeEnds(text).size();
}

} // namespace nimbra
