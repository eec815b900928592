#include "NimbraCore/UnicodeText.h"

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

} // namespace nimbra
