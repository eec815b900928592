#include "OrlentisAccounts/SupportRedaction.h"

#include <QStringList>

#include <array>
#include <optional>
#include <string_view>

namespace orlentis {

namespace {

using ByteClass = std::array<bool, 256>;

struct ByteClasses {
    ByteClass urlEnd{};
    ByteClass authorityEnd{};
    ByteClass valueEnd{};
    ByteClass quotedValueEnd{};
    ByteClass headerValueEnd{};
};

ByteClass byteClass(std::string_view members, const ByteClass& base = {})
{
    ByteClass table = base;
    for (const char c : members)
        table[static_cast<unsigned char>(c)] = true;
    return table;
}

const ByteClasses& classes()
{
    static const ByteClasses built = [] {
        ByteClasses c;
        c.urlEnd = byteClass(" \t\r\n\"'<>\\");
        c.authorityEnd = byteClass("/?#", c.urlEnd);
        c.valueEnd = byteClass("&;,", c.urlEnd);
        c.quotedValueEnd = byteClass("\"\r\n");
        c.headerValueEnd = byteClass("\r\n\\");
        return c;
    }();
    return built;
}

constexpr std::array<std::string_view, 6> kSchemes{"rtsp", "rtsps", "http", "https", "ws", "wss"};
constexpr std::array<std::string_view, 4> kHeaderNames{"content-base", "content-location", "authorization",
                                                       "a=control"};
constexpr std::array<std::string_view, 14> kKeyNames{
    "password", "passwd",    "pwd",     "secret", "token", "apikey",           "api_key",
    "accesskey", "access_key", "rtspalias", "authorization", "grant", "configurationurl", "configuration_url"};

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether the bytes just before `end` spell one of the words (ASCII letters in either case). What
// stands before the word is not looked at: "xhttp://" is a link too.
template <std::size_t N>
bool endsWithWord(const QByteArray& bytes, qsizetype end, const std::array<std::string_view, N>& words)
{
    for (const std::string_view word : words) {
        const auto length = static_cast<qsizetype>(word.size());
        if (length > end)
            continue;
        bool same = true;
        for (qsizetype i = 0; i < length && same; ++i)
            same = asciiLower(bytes[end - length + i]) == word[static_cast<std::size_t>(i)];
        if (same)
            return true;
    }
    return false;
}

qsizetype firstIn(const QByteArray& bytes, qsizetype from, qsizetype to, const ByteClass& table)
{
    for (qsizetype i = from; i < to; ++i)
        if (table[static_cast<unsigned char>(bytes[i])])
            return i;
    return to;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

} // namespace

QString SupportRedaction::redactURLs(QStringView text)
{
    const QByteArray in = text.toUtf8();
    const qsizetype n = in.size();
    const ByteClasses& c = classes();
    const QByteArray marker = kMarker.toUtf8();
    QByteArray out;
    out.reserve(n);
    qsizetype copied = 0;
    qsizetype k = 0;
    while (k < n) {
        const char b = in[k];
        if (b == ':' && k + 2 < n && in[k + 1] == '/' && in[k + 2] == '/' && endsWithWord(in, k, kSchemes)) {
            const qsizetype start = k + 3;
            const qsizetype urlEnd = firstIn(in, start, n, c.urlEnd);
            // A password may hold "/", "?" or "#": the user information runs to the last "@" of the
            // link, so the authority is looked for only after it.
            qsizetype hostStart = start;
            for (qsizetype i = urlEnd; i > start; --i)
                if (in[i - 1] == '@') {
                    hostStart = i;
                    break;
                }
            const qsizetype authorityEnd = firstIn(in, hostStart, urlEnd, c.authorityEnd);
            out.append(in.constData() + copied, start - copied);
            const QString authority = QString::fromUtf8(in.constData() + start, authorityEnd - start);
            const QString remainder = QString::fromUtf8(in.constData() + authorityEnd, urlEnd - authorityEnd);
            out.append(redactURL(authority, remainder).toUtf8());
            copied = urlEnd;
            k = urlEnd;
            continue;
        }
        if (b != ':' && b != '=') {
            ++k;
            continue;
        }
        qsizetype keyEnd = k;
        while (keyEnd > 0 && isBlank(in[keyEnd - 1]))
            --keyEnd;
        if (keyEnd == 0) {
            ++k;
            continue;
        }
        enum class Mode { none, key, header } mode = Mode::none;
        if (in[keyEnd - 1] == '"') {
            if (endsWithWord(in, keyEnd - 1, kKeyNames))
                mode = Mode::key;
        } else if (b == ':' && endsWithWord(in, keyEnd, kHeaderNames)) {
            mode = Mode::header;
        } else if (endsWithWord(in, keyEnd, kKeyNames)) {
            mode = Mode::key;
        }
        if (mode == Mode::none) {
            ++k;
            continue;
        }
        qsizetype v = k + 1;
        if (b == ':')
            while (v < n && isBlank(in[v]))
                ++v;
        if (v >= n) {
            ++k;
            continue;
        }
        qsizetype valueStart = v;
        qsizetype valueEnd = v;
        if (mode == Mode::header) {
            valueEnd = firstIn(in, v, n, c.headerValueEnd);
        } else if (in[v] == '"') {
            // A quoted value ends at its closing quote; an escaped quote inside it is part of the value.
            valueStart = v + 1;
            valueEnd = valueStart;
            while (valueEnd < n && !c.quotedValueEnd[static_cast<unsigned char>(in[valueEnd])]) {
                if (in[valueEnd] == '\\' && valueEnd + 1 < n && in[valueEnd + 1] != '\r' && in[valueEnd + 1] != '\n')
                    ++valueEnd;
                ++valueEnd;
            }
        } else {
            valueEnd = firstIn(in, v, n, c.valueEnd);
        }
        if (valueEnd <= valueStart) {
            ++k;
            continue;
        }
        out.append(in.constData() + copied, valueStart - copied);
        out.append(marker);
        copied = valueEnd;
        k = valueEnd;
    }
    out.append(in.constData() + copied, n - copied);
    return QString::fromUtf8(out);
}

QString SupportRedaction::redactURL(QStringView authority, QStringView remainder)
{
    const QString marker = kMarker.toString();
    QString result;
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0)
        result = marker + authority.mid(at).toString();
    else
        result = authority.toString();

    std::optional<QStringView> fragment;
    std::optional<QStringView> query;
    QStringView rest = remainder;
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0) {
        fragment = rest.mid(hash + 1);
        rest = rest.left(hash);
    }
    QStringView path = rest;
    if (const qsizetype question = rest.indexOf(u'?'); question >= 0) {
        query = rest.mid(question + 1);
        path = rest.left(question);
    }

    QStringList segments;
    for (const QStringView segment : path.split(u'/'))
        segments.append(segment.isEmpty() ? QString() : marker);
    result += segments.join(u'/');

    if (query) {
        QStringList pieces;
        for (const QStringView piece : query->split(u'&')) {
            const qsizetype equals = piece.indexOf(u'=');
            if (equals >= 0 && equals + 1 < piece.size())
                pieces.append(piece.left(equals + 1).toString() + marker);
            else
                pieces.append(piece.toString());
        }
        result += u'?' + pieces.join(u'&');
    }
    if (fragment) {
        result += u'#';
        if (!fragment->isEmpty())
            result += marker;
    }
    return result;
}

} // namespace orlentis
