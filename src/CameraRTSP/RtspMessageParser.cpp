#include "CameraRTSP/RtspMessageParser.h"

#include "CameraRTSP/RtspTextSplit.h"
#include "LiveStreaming/DecimalText.h"

#include <QStringDecoder>

namespace orlentis {

namespace {

constexpr QByteArrayView kHeaderTerminator("\r\n\r\n");

std::optional<QString> decodeUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// A header line splits at its first ":" into a name and a value; empty pieces are dropped, so
// lines without a colon or with nothing on one side of it give nothing.
std::optional<std::pair<QStringView, QStringView>> splitHeaderLine(QStringView line)
{
    const auto pieces = splitOmittingEmpty(line, u':', 1);
    if (pieces.size() != 2)
        return std::nullopt;
    return std::pair{pieces[0], pieces[1]};
}

QList<RtspHeader> parseHeaderLines(const QList<QStringView>& lines)
{
    QList<RtspHeader> headers;
    for (const QStringView line : lines) {
        if (const auto split = splitHeaderLine(line))
            headers.append({split->first.trimmed().toString(), split->second.trimmed().toString()});
    }
    return headers;
}

bool isMethodToken(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'A' && c <= u'Z') || c == u'_' || c == u'-';
    });
}

OrlentisError invalid()
{
    return OrlentisError::networkInvalidResponse();
}

std::expected<RtspFrame, OrlentisError> parseMessage(QByteArrayView headerData, QByteArray body)
{
    const auto text = decodeUtf8(headerData);
    if (!text)
        return std::unexpected(invalid());
    QList<QStringView> lines;
    for (const QStringView line : QStringView(*text).split(u"\r\n", Qt::SkipEmptyParts))
        lines.append(line);
    if (lines.isEmpty())
        return std::unexpected(invalid());
    const auto status = splitOmittingEmpty(lines.takeFirst(), u' ', 2);
    if (status.size() >= 2) {
        if (const auto code = parseDecimal(status[1])) {
            RtspResponse response;
            response.statusCode = *code;
            response.reason = status.size() > 2 ? status[2].toString() : QString();
            response.headerLines = parseHeaderLines(lines);
            for (const RtspHeader& header : std::as_const(response.headerLines))
                response.headers.insert(header.name, header.value);
            response.body = std::move(body);
            return response;
        }
    }
    // A request line of the camera: METHOD SP target SP RTSP/x.y.
    if (status.size() == 3 && isMethodToken(status[0]) && status[2].startsWith(u"RTSP/")
        && !status[2].contains(u' '))
        return RtspServerRequest{status[0].toString(), status[1].toString(), parseHeaderLines(lines),
                                 std::move(body)};
    return std::unexpected(invalid());
}

} // namespace

std::expected<qsizetype, OrlentisError> RtspMessageParser::contentLength(QByteArrayView headerData)
{
    const auto text = decodeUtf8(headerData);
    if (!text)
        return 0;
    for (const QStringView line : QStringView(*text).split(u"\r\n")) {
        const auto split = splitHeaderLine(line);
        if (!split || split->first.compare(u"Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        const QStringView value = split->second.trimmed();
        QStringView digits = value;
        if (digits.startsWith(u'+') || digits.startsWith(u'-'))
            digits = digits.sliced(1);
        const bool looksNumeric = !digits.isEmpty()
            && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        // A length that is not a number cannot frame the body: reading it as none would take the
        // body's bytes for the next message.
        if (!looksNumeric)
            return std::unexpected(invalid());
        const auto length = parseDecimal(value);
        if (!length || *length < 0 || *length > kMaximumBodyBytes)
            return std::unexpected(invalid());
        return static_cast<qsizetype>(*length);
    }
    return 0;
}

RtspMessageParser::Result RtspMessageParser::nextFrame(QByteArrayView buffer, qsizetype& index)
{
    if (index < 0 || index >= buffer.size())
        return std::nullopt;
    const QByteArrayView rest = buffer.sliced(index);

    if (rest[0] == '$') {
        if (rest.size() < 4)
            return std::nullopt;
        const int channel = static_cast<unsigned char>(rest[1]);
        const qsizetype length = (static_cast<unsigned char>(rest[2]) << 8) | static_cast<unsigned char>(rest[3]);
        if (rest.size() - 4 < length)
            return std::nullopt;
        RtspInterleavedFrame frame{channel, rest.sliced(4, length).toByteArray()};
        index += 4 + length;
        return RtspFrame(std::move(frame));
    }

    // The search never looks further than the header limit, so a stream without a terminator
    // costs at most that much per call.
    const QByteArrayView searched = rest.first(std::min(rest.size(), kMaximumHeaderBytes + kHeaderTerminator.size()));
    const qsizetype terminator = searched.indexOf(kHeaderTerminator);
    if (terminator < 0) {
        if (searched.size() > kMaximumHeaderBytes + kHeaderTerminator.size() - 1)
            return std::unexpected(invalid());
        return std::nullopt;
    }
    const QByteArrayView headerData = rest.first(terminator);
    const auto length = contentLength(headerData);
    if (!length)
        return std::unexpected(length.error());
    const qsizetype bodyStart = terminator + kHeaderTerminator.size();
    if (rest.size() - bodyStart < *length)
        return std::nullopt;
    auto message = parseMessage(headerData, rest.sliced(bodyStart, *length).toByteArray());
    if (!message)
        return std::unexpected(message.error());
    index += bodyStart + *length;
    return std::move(*message);
}

RtspMessageParser::Result RtspMessageParser::nextFrame(QByteArray& buffer)
{
    qsizetype index = 0;
    auto frame = nextFrame(QByteArrayView(buffer), index);
    if (frame && *frame && index > 0)
        buffer.remove(0, index);
    return frame;
}

std::expected<RtspResponse, OrlentisError> RtspMessageParser::parseResponse(QByteArrayView headerData,
                                                                             QByteArray body)
{
    auto message = parseMessage(headerData, std::move(body));
    if (!message)
        return std::unexpected(message.error());
    if (auto* response = std::get_if<RtspResponse>(&*message))
        return std::move(*response);
    return std::unexpected(invalid());
}

} // namespace orlentis
