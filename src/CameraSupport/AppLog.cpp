#include "CameraSupport/AppLog.h"

#include "Platform/UserFolders.h"

#include "CameraSupport/FileLogWriter.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/UnicodeText.h"
#include "NimbraCore/UrlComponents.h"

#include <QDir>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <charconv>

namespace orlentis::AppLog {

namespace {

const QString kRedactedWord = QStringLiteral("redacted");
const QString kRedactedContent = QStringLiteral("[redacted]");

// The query with every value replaced; names stay exactly as written, items without "=" stay bare.
QString redactedQuery(QStringView query)
{
    QStringList items;
    for (const QStringView item : query.split(u'&')) {
        const qsizetype equals = item.indexOf(u'=');
        items.append(equals < 0 ? item.toString() : item.first(equals + 1).toString() + kRedactedWord);
    }
    return items.join(u'&');
}

// For texts the URL parser refuses. Everything before the last "@" may be user info (a password
// can hold "/", "?" or "#" unescaped), so all of it goes; only the scheme prefix survives.
QString redactedUnparsedURL(QStringView text, bool redactQuery)
{
    const qsizetype schemeEnd = text.indexOf(u"://");
    const qsizetype authorityStart = schemeEnd < 0 ? 0 : schemeEnd + 3;
    QString prefix = text.first(authorityStart).toString();
    QString rest = text.mid(authorityStart).toString();
    if (const qsizetype at = rest.lastIndexOf(u'@'); at >= 0)
        rest = kRedactedWord + rest.mid(at);
    if (redactQuery) {
        if (const qsizetype question = rest.indexOf(u'?'); question >= 0) {
            qsizetype fragment = rest.indexOf(u'#', question);
            if (fragment < 0)
                fragment = rest.size();
            rest = rest.first(question + 1) + redactedQuery(QStringView(rest).mid(question + 1, fragment - question - 1))
                   + rest.mid(fragment);
        }
    }
    return prefix + rest;
}

QString redactURLText(QStringView text, bool redactQuery)
{
    std::optional<nimbra::UrlComponents> parts = nimbra::UrlComponents::parse(text);
    // Without an authority, "user:password@host" reads as a scheme and a path: treat it as unparsed.
    if (!parts || (!parts->hasAuthority() && parts->percentEncodedPath.contains(u'@')))
        return redactedUnparsedURL(text, redactQuery);
    if (parts->percentEncodedUser || parts->percentEncodedPassword)
        parts->percentEncodedUser = kRedactedWord;
    parts->percentEncodedPassword.reset();
    if (redactQuery && parts->percentEncodedQuery)
        parts->percentEncodedQuery = redactedQuery(*parts->percentEncodedQuery);
    return parts->toString();
}

QString domainOf(const nimbra::ErrorInfo& error)
{
    // A type without a declared domain reports its qualified type name, as a bridged error does.
    return error.domain.value_or(error.typeName);
}

std::optional<QString> strictUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString lossyUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

QString cutMarker(qsizetype totalCount)
{
    return QStringLiteral("... [") + QString::number(totalCount) + QStringLiteral(" bytes total]");
}

bool isPrintable(unsigned char byte)
{
    return byte == 9 || byte == 10 || byte == 13 || (byte >= 0x20 && byte != 0x7F);
}

// The scanners below stand where regular expressions did: the first match on a thread registers
// PCRE2's per-thread JIT stack, which takes the loader's lock, and a playback's RTSP thread then
// waited out the decoder libraries' whole background load. What they find is what the patterns
// found (kept in the tests): for "a=crypto:", `(?m)(a=crypto:[^\r\n]*?\binline:)([^\s\r\n]+)`; for
// "a=key-mgmt:", `(?m)(a=key-mgmt:[^\S\r\n]*(?:[\w.-]+[^\S\r\n]+)?)([^\r\n]+)`; for addresses,
// `[A-Za-z][A-Za-z0-9+.-]*://[^\s"<>]+`, all without Unicode properties (ASCII \s, \w, \b).

// One found stretch of text: where it starts and how long it is.
struct Span {
    qsizetype start = 0;
    qsizetype length = 0;
};

bool isAsciiSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

bool isLineBreak(QChar c)
{
    return c == u'\r' || c == u'\n';
}

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool isAsciiWord(QChar c)
{
    const char16_t u = c.unicode();
    return isAsciiLetter(c) || (u >= u'0' && u <= u'9') || u == u'_';
}

qsizetype lineEnd(QStringView text, qsizetype from)
{
    while (from < text.size() && !isLineBreak(text[from]))
        ++from;
    return from;
}

// The key after the first "inline:" (at a word start) on the rest of each "a=crypto:" line that
// has one: the characters up to a blank.
QList<Span> cryptoKeys(QStringView text)
{
    QList<Span> keys;
    qsizetype at = 0;
    for (qsizetype found; (found = text.indexOf(u"a=crypto:", at)) >= 0;) {
        const qsizetype end = lineEnd(text, found);
        at = found + 1;
        for (qsizetype marker = found + 9; (marker = text.indexOf(u"inline:", marker)) >= 0 && marker < end; ++marker) {
            if (isAsciiWord(text[marker - 1]))
                continue;
            qsizetype keyEnd = marker + 7;
            while (keyEnd < end && !isAsciiSpace(text[keyEnd]))
                ++keyEnd;
            if (keyEnd > marker + 7) {
                keys.append({marker + 7, keyEnd - marker - 7});
                at = keyEnd;
                break;
            }
        }
    }
    return keys;
}

// The rest of each "a=key-mgmt:" line after its blanks and, when a blank follows it and something
// follows that, its protocol name.
QList<Span> keyManagementData(QStringView text)
{
    const auto isBlank = [](QChar c) { return isAsciiSpace(c) && !isLineBreak(c); };
    const auto isNameCharacter = [](QChar c) { return isAsciiWord(c) || c == u'.' || c == u'-'; };
    QList<Span> data;
    qsizetype at = 0;
    for (qsizetype found; (found = text.indexOf(u"a=key-mgmt:", at)) >= 0;) {
        const qsizetype end = lineEnd(text, found);
        const qsizetype value = found + 11;
        qsizetype name = value;
        while (name < end && isBlank(text[name]))
            ++name;
        qsizetype nameEnd = name;
        while (nameEnd < end && isNameCharacter(text[nameEnd]))
            ++nameEnd;
        qsizetype blanksEnd = nameEnd;
        while (blanksEnd < end && isBlank(text[blanksEnd]))
            ++blanksEnd;
        qsizetype start = -1;
        if (nameEnd > name && blanksEnd > nameEnd && blanksEnd < end)
            start = blanksEnd;
        else if (nameEnd > name && blanksEnd - nameEnd >= 2 && blanksEnd == end)
            start = blanksEnd - 1; // the name and all but the last of its trailing blanks stay
        else if (name < end)
            start = name;
        else if (name > value)
            start = name - 1;
        if (start < 0) {
            at = found + 1;
            continue;
        }
        data.append({start, end - start});
        at = end;
    }
    return data;
}

QString withSpansReplaced(const QString& text, const QList<Span>& spans, QStringView replacement)
{
    if (spans.isEmpty())
        return text;
    QString out;
    qsizetype from = 0;
    for (const Span& span : spans) {
        out += QStringView(text).sliced(from, span.start - from);
        out += replacement;
        from = span.start + span.length;
    }
    out += QStringView(text).sliced(from);
    return out;
}

// The hex preview shows raw bytes, so key material is overwritten in place ("*"), keeping offsets.
QByteArray maskedSDPKeyBytes(QByteArrayView bytes)
{
    QByteArray masked = bytes.toByteArray();
    // Latin-1 maps every byte to one UTF-16 unit, so offsets are byte offsets.
    const QString text = QString::fromLatin1(bytes);
    for (const QList<Span>& spans : {cryptoKeys(text), keyManagementData(text)}) {
        for (const Span& span : spans)
            masked.replace(span.start, span.length, QByteArray(span.length, '*'));
    }
    return masked;
}

QString hexByte(unsigned char byte)
{
    return QString::number(byte, 16).rightJustified(2, u'0');
}

} // namespace

void configure()
{
    static const nimbra::NimbraLogger log(QStringLiteral("Orlentis"));
    const QString directory = defaultLogDirectory();
    FileLogWriter::installSink();
    FileLogWriter::shared().configure(directory);
    log.info(QStringLiteral("Orlentis logging configured at ") + directory);
}

QString defaultLogDirectory()
{
    return userCacheFolder() + QStringLiteral("/Orlentis/Logs");
}

QString redactedURL(const QString& url)
{
    return redactURLText(url, true);
}

QString redactedURL(const QUrl& url)
{
    return redactURLText(url.toString(QUrl::FullyEncoded), true);
}

QString displayURL(const QString& url)
{
    return redactURLText(url, false);
}

QString displayURL(const QUrl& url)
{
    return redactURLText(url.toString(QUrl::FullyEncoded), false);
}

QString addressWithoutUser(const QString& url)
{
    std::optional<nimbra::UrlComponents> parts = nimbra::UrlComponents::parse(url);
    if (!parts || (!parts->hasAuthority() && parts->percentEncodedPath.contains(u'@'))) {
        // As in redactedUnparsedURL: everything before the last "@" may be user info.
        const qsizetype schemeEnd = url.indexOf(u"://");
        const qsizetype authorityStart = schemeEnd < 0 ? 0 : schemeEnd + 3;
        const qsizetype at = url.lastIndexOf(u'@');
        return at < authorityStart ? url : url.first(authorityStart) + url.mid(at + 1);
    }
    parts->percentEncodedUser.reset();
    parts->percentEncodedPassword.reset();
    return parts->toString();
}

QString describe(const nimbra::ErrorInfo& error)
{
    QStringList parts{error.localizedDescription, QStringLiteral("domain=") + domainOf(error),
                      QStringLiteral("code=") + QString::number(error.code)};
    if (error.failingURL && !error.failingURL->isEmpty())
        parts.append(QStringLiteral("url=") + redactedURL(*error.failingURL));
    else if (error.failingURLString && nimbra::UrlComponents::parse(*error.failingURLString))
        parts.append(QStringLiteral("url=") + redactedURL(*error.failingURLString));
    if (const auto& underlying = error.underlying) {
        parts.append(QStringLiteral("underlying=") + domainOf(*underlying) + u'#' + QString::number(underlying->code)
                     + QStringLiteral(": ") + underlying->localizedDescription);
    }
    return parts.join(u' ');
}

QString describeMinimal(const nimbra::ErrorInfo& error)
{
    return error.typeName.section(u'.', -1) + QStringLiteral(" domain=") + domainOf(error) + QStringLiteral(" code=")
           + QString::number(error.code);
}

bool isMostlyPrintable(QByteArrayView data)
{
    if (data.isEmpty())
        return true;
    const auto controls = std::count_if(data.begin(), data.end(), [](char c) { return !isPrintable(static_cast<unsigned char>(c)); });
    return double(controls) / double(data.size()) <= 0.02;
}

QString hexPreview(QByteArrayView data, qsizetype totalCount, bool truncated)
{
    const QString separator = QString(5, u' ') + QString(79, u'-');
    QStringList lines{QStringLiteral("binary preview bytes=") + QString::number(data.size()) + u'/'
                          + QString::number(totalCount),
                      separator};
    for (qsizetype offset = 0; offset < data.size(); offset += 16) {
        QString groups[2];
        QString characters;
        for (qsizetype i = 0; i < 16; ++i) {
            QString& group = groups[i / 8];
            if (offset + i >= data.size()) {
                group += QStringLiteral("   ");
                continue;
            }
            const auto byte = static_cast<unsigned char>(data[offset + i]);
            group += hexByte(byte) + u' ';
            characters += byte >= 0x20 && byte <= 0x7E ? QChar(byte) : QChar(u'.');
        }
        lines.append(QString(5, u' ') + QString::number(offset, 16).rightJustified(4, u'0') + QStringLiteral("  ")
                     + groups[0] + u' ' + groups[1] + QStringLiteral(" |  ") + characters);
    }
    if (truncated)
        lines.append(QString(5, u' ') + cutMarker(totalCount));
    lines.append(separator);
    return lines.join(u'\n');
}

QString preview(QByteArrayView data, qsizetype maxBytes)
{
    const qsizetype limit = std::clamp<qsizetype>(maxBytes, 0, data.size());
    const QByteArrayView head = data.first(limit);
    const bool truncated = data.size() > limit;
    if (const std::optional<QString> text = strictUtf8(head); text && isMostlyPrintable(head))
        return *text + (truncated ? cutMarker(data.size()) : QString());
    return hexPreview(head, data.size(), truncated);
}

QString maskSDPKeys(const QString& text)
{
    const QString masked = withSpansReplaced(text, cryptoKeys(text), kRedactedContent);
    return withSpansReplaced(masked, keyManagementData(masked), kRedactedContent);
}

namespace {

// A camera may echo credentials or tokens in any address it sends (a=control, Content-Base,
// RTP-Info): every address in a preview is shown as redactedURL shows it.
QString redactedURLsInText(const QString& text)
{
    const auto isSchemeCharacter = [](QChar c) {
        return (isAsciiWord(c) && c != u'_') || c == u'+' || c == u'.' || c == u'-';
    };
    const auto endsAddress = [](QChar c) { return isAsciiSpace(c) || c == u'"' || c == u'<' || c == u'>'; };
    QString out;
    qsizetype from = 0;
    for (qsizetype separator; (separator = text.indexOf(u"://", from)) >= 0;) {
        // The scheme: the longest run of scheme characters before "://" from its first letter.
        qsizetype start = separator;
        while (start > from && isSchemeCharacter(text[start - 1]))
            --start;
        while (start < separator && !isAsciiLetter(text[start]))
            ++start;
        qsizetype end = separator + 3;
        while (end < text.size() && !endsAddress(text[end]))
            ++end;
        if (start == separator || end == separator + 3) {
            out += QStringView(text).sliced(from, separator + 1 - from);
            from = separator + 1;
            continue;
        }
        out += QStringView(text).sliced(from, start - from);
        out += redactedURL(text.sliced(start, end - start));
        from = end;
    }
    out += QStringView(text).sliced(from);
    return out;
}

} // namespace

QString previewRTSP(QByteArrayView data, qsizetype maxBytes)
{
    const qsizetype limit = std::clamp<qsizetype>(maxBytes, 0, data.size());
    const QByteArrayView head = data.first(limit);
    const bool truncated = data.size() > limit;
    if (const std::optional<QString> text = strictUtf8(head); text && isMostlyPrintable(head))
        return redactedURLsInText(maskSDPKeys(*text)) + (truncated ? cutMarker(data.size()) : QString());

    // A reply mixed with interleaved frames: show the reply's complete lines, summarize the rest.
    const qsizetype marker = head.indexOf(QByteArrayView("RTSP/"));
    const qsizetype start = std::max<qsizetype>(marker, 0);
    qsizetype runEnd = start;
    while (runEnd < head.size() && isPrintable(static_cast<unsigned char>(head[runEnd])))
        ++runEnd;
    qsizetype lineEnd = -1;
    for (qsizetype i = runEnd - 2; i >= start; --i) {
        if (head[i] == '\r' && head[i + 1] == '\n') {
            lineEnd = i + 2;
            break;
        }
    }
    if (marker < 0 && lineEnd < 0)
        return hexPreview(maskedSDPKeyBytes(head), data.size(), truncated);

    const qsizetype textEnd = lineEnd >= 0 ? lineEnd : start;
    QStringList parts;
    if (start > 0)
        parts.append(u'[' + QString::number(start) + QStringLiteral(" bytes before]"));
    if (textEnd > start)
        parts.append(redactedURLsInText(maskSDPKeys(lossyUtf8(head.sliced(start, textEnd - start)))));
    if (const qsizetype rest = data.size() - textEnd; rest > 0) {
        QString frameHeader;
        if (rest >= 4 && data[textEnd] == '$') {
            QStringList bytes;
            for (qsizetype i = 0; i < 4; ++i)
                bytes.append(hexByte(static_cast<unsigned char>(data[textEnd + i])));
            frameHeader = QStringLiteral(", frame header ") + bytes.join(u' ');
        }
        parts.append(u'[' + QString::number(rest) + QStringLiteral(" more bytes") + frameHeader + u']');
    }
    return parts.join(u' ');
}

QString redactElement(const QString& elementName, const QString& text)
{
    QString out = text;
    // Once a closing tag is missing after some point it is missing after every later point too.
    QSet<QString> unclosed;
    qsizetype position = 0;
    while (true) {
        const qsizetype open = out.indexOf(u'<', position);
        if (open < 0 || open == out.size() - 1)
            break;
        const QChar next = out[open + 1];
        if (next == u'/' || next == u'!' || next == u'?') {
            position = open + 2;
            continue;
        }
        const qsizetype close = out.indexOf(u'>', open + 1);
        if (close < 0)
            break;
        qsizetype nameEnd = open + 1;
        while (nameEnd < close && !QStringView(u" \t\n\r/").contains(out[nameEnd]))
            ++nameEnd;
        const QString name = out.sliced(open + 1, nameEnd - open - 1);
        const QStringList pieces = name.split(u':', Qt::SkipEmptyParts);
        const QString localName = pieces.isEmpty() ? name : pieces.last();
        if (localName == elementName && !unclosed.contains(name)) {
            const qsizetype closing = out.indexOf(QStringLiteral("</") + name + u'>', close + 1);
            if (closing >= 0)
                out.replace(close + 1, closing - close - 1, kRedactedContent);
            else
                unclosed.insert(name);
        }
        position = close + 1;
    }
    return out;
}

QString previewXML(QByteArrayView data, const QStringList& redactingElements, qsizetype maxCharacters)
{
    QString text = lossyUtf8(data);
    for (const QString& name : redactingElements)
        text = redactElement(name, text);

    // Cut at a user-perceived character boundary so no character is split.
    const qsizetype size = text.size();
    text = nimbra::truncatedToGraphemes(text, maxCharacters);
    const bool cut = text.size() < size;
    return text + (cut ? cutMarker(data.size()) : QString());
}

} // namespace orlentis::AppLog

namespace orlentis {

QString durationLogged(std::chrono::nanoseconds duration)
{
    const double seconds = std::chrono::duration<double>(duration).count();
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 2);
    return QString::fromLatin1(buffer, result.ptr - buffer) + u's';
}

} // namespace orlentis
