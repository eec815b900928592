#include "OrlentisAccounts/DiagnosticEmail.h"

namespace orlentis {

bool DiagnosticEmail::isAccountWhitespace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A)
           || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

QString DiagnosticEmail::trimmed(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isAccountWhitespace(text[start].unicode()))
        ++start;
    while (end > start && isAccountWhitespace(text[end - 1].unicode()))
        --end;
    return text.mid(start, end - start).toString();
}

bool DiagnosticEmail::isValid(QStringView text)
{
    const QString t = trimmed(text);
    const qsizetype n = t.size();
    if (n == 0)
        return true;
    if (n > 254)
        return false;
    for (const QChar unit : t)
        if (!unit.isSurrogate() && isAccountWhitespace(unit.unicode()))
            return false;
    const qsizetype at = t.indexOf(u'@');
    if (at < 0 || t.lastIndexOf(u'@') != at || at < 1 || at > 64)
        return false;
    if (at + 4 >= n)
        return false;
    for (qsizetype i = at + 2; i <= n - 3; ++i)
        if (t[i] == u'.')
            return true;
    return false;
}

} // namespace orlentis
