#include "LiveStreaming/SdpDescription.h"

#include "LiveStreaming/DecimalText.h"

#include <QStringDecoder>

namespace orlentis {

namespace {

// Bounds on numbers the peer chooses: RTP payload types are 7 bits, clock rates must fit the
// signed 32-bit timescales of media times, and no camera sends more than 8 audio channels.
constexpr std::int64_t kMaximumPayloadType = 127;
constexpr std::int64_t kMaximumClockRate = 2147483647;
constexpr std::int64_t kMaximumChannels = 8;

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Splits at the first `separator` after a non-empty piece, skipping separators in front; the second
// piece is the rest as it stands. Empty pieces are left out, so the result has 0, 1 or 2 pieces.
QList<QStringView> splitOnce(QStringView text, QChar separator)
{
    qsizetype start = 0;
    while (start < text.size() && text[start] == separator)
        ++start;
    if (start == text.size())
        return {};
    const qsizetype cut = text.indexOf(separator, start);
    if (cut < 0)
        return {text.mid(start)};
    QList<QStringView> pieces{text.mid(start, cut - start)};
    if (cut + 1 < text.size())
        pieces << text.mid(cut + 1);
    return pieces;
}

QList<QStringView> splitDroppingEmpty(QStringView text, QChar separator)
{
    QList<QStringView> pieces;
    for (QStringView piece : text.split(separator, Qt::SkipEmptyParts))
        pieces << piece;
    return pieces;
}

// Strict standard Base64 (RFC 4648): padded, no line breaks or other characters.
std::optional<QByteArray> decodeBase64(QStringView text)
{
    if (text.isEmpty() || text.size() % 4 != 0)
        return std::nullopt;
    const QByteArray ascii = text.toLatin1();
    auto result = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return std::nullopt;
    // Qt accepts some unpadded or oddly padded forms; insist on the canonical one.
    if (result.decoded.toBase64() != ascii)
        return std::nullopt;
    return result.decoded;
}

// An rtpmap or fmtp line split into its payload type and the rest, when it applies to `section`.
std::optional<QStringView> attributeFor(const SdpDescription::Media* section, QStringView value)
{
    const auto pieces = splitOnce(value, u' ');
    if (pieces.size() != 2 || !section)
        return std::nullopt;
    const auto payloadType = parseDecimal(pieces[0]);
    if (!payloadType || *payloadType != section->payloadType)
        return std::nullopt;
    return pieces[1];
}

void applyRtpmap(SdpDescription::Media& section, QStringView encoding)
{
    const auto parts = splitDroppingEmpty(encoding, u'/');
    section.codecName = parts.isEmpty() ? std::nullopt : std::optional(parts[0].toString().toUpper());
    if (parts.size() >= 2) {
        if (auto rate = parseDecimal(parts[1]); rate && *rate >= 1 && *rate <= kMaximumClockRate)
            section.clockRate = *rate;
    }
    if (parts.size() >= 3) {
        if (auto channels = parseDecimal(parts[2]); channels && *channels >= 1 && *channels <= kMaximumChannels)
            section.channels = *channels;
    }
}

void applyFmtp(SdpDescription::Media& section, QStringView parameters)
{
    for (QStringView item : splitDroppingEmpty(parameters, u';')) {
        const auto halves = splitOnce(item, u'=');
        if (halves.size() != 2)
            continue;
        const QStringView key = halves[0].trimmed();
        const QStringView value = halves[1].trimmed();
        if (key.isEmpty() || value.isEmpty())
            continue;
        section.formatParameters.insert(key.toString().toLower(), value.toString());
    }
}

std::optional<SdpDescription::Media> startSection(QStringView rest)
{
    const auto pieces = splitDroppingEmpty(rest, u' ');
    if (pieces.size() < 4)
        return std::nullopt;
    const auto payloadType = parseDecimal(pieces[3]);
    if (!payloadType || *payloadType < 0 || *payloadType > kMaximumPayloadType)
        return std::nullopt;
    SdpDescription::Media section;
    section.type = pieces[0].toString().toLower();
    section.payloadType = *payloadType;
    section.transportProtocol = pieces[2].toString().toUpper();
    section.clockRate = SdpDescription::Media::defaultClockRate(section.type, section.payloadType);
    return section;
}

} // namespace

std::expected<SdpDescription, OrlentisError> SdpDescription::parse(const QByteArray& body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::unexpected(OrlentisError::networkInvalidResponse());

    SdpDescription description;
    std::optional<Media> current;
    // Inside a media section that was refused (its payload type unreadable), whose attributes stay
    // with it: its a=control must not become the session's address.
    bool inRefusedSection = false;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text[i]))
            continue;
        const QStringView line = QStringView(text).mid(lineStart, i - lineStart).trimmed();
        lineStart = i + 1;
        if (line.size() < 3)
            continue;

        if (line.startsWith(u"m=")) {
            if (current)
                description.media.push_back(std::move(*current));
            current = startSection(line.mid(2));
            inRefusedSection = !current;
        } else if (inRefusedSection) {
            continue;
        } else if (line.startsWith(u"a=crypto:")) {
            const QString value = line.mid(9).toString();
            (current ? current->cryptoAttributes : description.sessionCryptoAttributes) << value;
        } else if (line.startsWith(u"a=control:")) {
            const QString value = line.mid(10).toString();
            (current ? current->control : description.sessionControl) = value;
        } else if (line.startsWith(u"a=rtpmap:")) {
            if (auto encoding = attributeFor(current ? &*current : nullptr, line.mid(9)))
                applyRtpmap(*current, *encoding);
        } else if (line.startsWith(u"a=fmtp:")) {
            if (auto parameters = attributeFor(current ? &*current : nullptr, line.mid(7)))
                applyFmtp(*current, *parameters);
        }
    }
    if (current)
        description.media.push_back(std::move(*current));
    return description;
}

const SdpDescription::Media* SdpDescription::firstVideo() const
{
    for (const Media& section : media) {
        if (section.type == u"video")
            return &section;
    }
    return nullptr;
}

const SdpDescription::Media* SdpDescription::firstAudio() const
{
    for (const Media& section : media) {
        if (section.type == u"audio")
            return &section;
    }
    return nullptr;
}

std::int64_t SdpDescription::Media::defaultClockRate(const QString& type, std::int64_t payloadType)
{
    if (type != u"audio")
        return 90000;
    switch (payloadType) {
    case 10:
    case 11: return 44100;
    case 14: return 90000;
    default: return 8000;
    }
}

std::optional<LiveVideoCodec> SdpDescription::Media::videoCodec() const
{
    if (!codecName)
        return std::nullopt;
    const QString name = codecName->toUpper();
    if (name == u"H264" || name == u"H.264")
        return LiveVideoCodec::h264;
    if (name == u"H265" || name == u"H.265" || name == u"HEVC")
        return LiveVideoCodec::h265;
    if (name == u"AV1")
        return LiveVideoCodec::av1;
    return std::nullopt;
}

std::optional<LiveAudioCodec> SdpDescription::Media::audioCodec() const
{
    using Kind = LiveAudioCodec::Kind;
    if (!codecName) {
        switch (payloadType) {
        case 0: return LiveAudioCodec::of(Kind::ulaw);
        case 8: return LiveAudioCodec::of(Kind::alaw);
        case 14: return LiveAudioCodec::of(Kind::mpa);
        default:
            if (type == u"audio")
                return LiveAudioCodec::unknown(QStringLiteral("payload-%1").arg(payloadType));
            return std::nullopt;
        }
    }
    const QString name = codecName->toUpper();
    auto isOneOf = [&](std::initializer_list<const char16_t*> names) {
        for (const char16_t* candidate : names) {
            if (name == QStringView(candidate))
                return true;
        }
        return false;
    };
    if (isOneOf({u"AAC", u"AAC-LBR", u"AAC-HBR", u"MPEG4-GENERIC"}))
        return LiveAudioCodec::of(Kind::aac);
    if (name == u"AC3")
        return LiveAudioCodec::of(Kind::ac3);
    if (isOneOf({u"G.711A", u"G711A", u"ALAW", u"PCMA"}))
        return LiveAudioCodec::of(Kind::alaw);
    if (isOneOf({u"G.711MU", u"G711MU", u"ULAW", u"PCMU"}))
        return LiveAudioCodec::of(Kind::ulaw);
    if (name == u"G722-1")
        return LiveAudioCodec::of(Kind::g7221);
    for (int bitRate : {16, 24, 32, 40}) {
        if (name == QStringLiteral("G726-%1").arg(bitRate))
            return LiveAudioCodec::g726(bitRate);
    }
    if (name == u"MPA")
        return LiveAudioCodec::of(Kind::mpa);
    if (name == u"MP2")
        return LiveAudioCodec::of(Kind::mp2);
    if (name == u"AMR")
        return LiveAudioCodec::of(Kind::amr);
    if (name == u"PCM")
        return LiveAudioCodec::hpcm(clockRate);
    if (name == u"L16")
        return LiveAudioCodec::l16(clockRate);
    return LiveAudioCodec::unknown(*codecName);
}

std::vector<QByteArray> SdpDescription::Media::h264ParameterSets() const
{
    std::vector<QByteArray> sets;
    const auto value = formatParameters.constFind(QStringLiteral("sprop-parameter-sets"));
    if (value == formatParameters.constEnd())
        return sets;
    for (QStringView piece : splitDroppingEmpty(*value, u',')) {
        if (auto bytes = decodeBase64(piece))
            sets.push_back(std::move(*bytes));
    }
    return sets;
}

std::vector<QByteArray> SdpDescription::Media::h265ParameterSets() const
{
    std::vector<QByteArray> sets;
    for (const char* key : {"sprop-vps", "sprop-sps", "sprop-pps"}) {
        const auto value = formatParameters.constFind(QString::fromLatin1(key));
        if (value == formatParameters.constEnd())
            continue;
        if (auto bytes = decodeBase64(*value))
            sets.push_back(std::move(*bytes));
    }
    return sets;
}

std::vector<QByteArray> SdpDescription::Media::parameterSets(LiveVideoCodec codec) const
{
    switch (codec) {
    case LiveVideoCodec::h264: return h264ParameterSets();
    case LiveVideoCodec::h265: return h265ParameterSets();
    case LiveVideoCodec::av1: return {};
    }
    return {};
}

} // namespace orlentis
