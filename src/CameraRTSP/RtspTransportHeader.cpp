#include "CameraRTSP/RtspTransportHeader.h"

#include "CameraRTSP/RtspTextSplit.h"
#include "LiveStreaming/DecimalText.h"

#include <climits>
#include <limits>

namespace orlentis {

namespace {

// "a-b" gives (a, b) unordered; a single "n" gives (n, n + 1). A negative number never reads
// as a range: its "-" splits it.
std::optional<std::pair<std::int64_t, std::int64_t>> parseRange(QStringView text)
{
    const auto pieces = text.split(u'-');
    if (pieces.size() > 2)
        return std::nullopt;
    const auto first = parseDecimal(pieces[0].trimmed());
    if (!first)
        return std::nullopt;
    if (pieces.size() == 1) {
        if (*first == std::numeric_limits<std::int64_t>::max())
            return std::nullopt;
        return std::pair{*first, *first + 1};
    }
    const auto second = parseDecimal(pieces[1].trimmed());
    if (!second)
        return std::nullopt;
    return std::pair{*first, *second};
}

std::optional<RtspTransportHeader::PortPair> parsePorts(const std::optional<QStringView>& value)
{
    if (!value)
        return std::nullopt;
    const auto range = parseRange(*value);
    const auto isPort = [](std::int64_t n) { return n >= 0 && n <= 65535; };
    if (!range || !isPort(range->first) || !isPort(range->second))
        return std::nullopt;
    return RtspTransportHeader::PortPair{static_cast<std::uint16_t>(range->first),
                                         static_cast<std::uint16_t>(range->second)};
}

} // namespace

QString RtspTransportHeader::udpRequest(const QString& profile, std::uint16_t clientRtpPort)
{
    return QStringLiteral("%1;unicast;client_port=%2-%3").arg(profile).arg(clientRtpPort).arg(clientRtpPort + 1);
}

QString RtspTransportHeader::interleavedRequest(const QString& profile, int rtpChannel)
{
    return QStringLiteral("%1;unicast;interleaved=%2-%3").arg(profile).arg(rtpChannel).arg(rtpChannel + 1);
}

std::optional<RtspTransportHeader> RtspTransportHeader::parse(const std::optional<QString>& value)
{
    if (!value)
        return std::nullopt;
    const auto specifications = splitOmittingEmpty(*value, u',', 1);
    if (specifications.isEmpty())
        return std::nullopt;
    QList<QStringView> pieces;
    for (const QStringView piece : specifications.first().split(u';', Qt::SkipEmptyParts)) {
        if (!piece.trimmed().isEmpty())
            pieces.append(piece.trimmed());
    }
    if (pieces.isEmpty())
        return std::nullopt;

    RtspTransportHeader header;
    header.profile = pieces.takeFirst().toString().toUpper();
    for (const QStringView piece : std::as_const(pieces)) {
        const auto parts = splitOmittingEmpty(piece, u'=', 1);
        if (parts.isEmpty())
            continue; // only "=" characters: no name
        const QString name = parts[0].trimmed().toString().toLower();
        const std::optional<QStringView> parameter =
            parts.size() > 1 ? std::optional<QStringView>(parts[1].trimmed()) : std::nullopt;
        if (name == u"multicast") {
            header.isMulticast = true;
        } else if (name == u"unicast") {
            header.isMulticast = false;
        } else if (name == u"interleaved") {
            if (parameter) {
                if (const auto range = parseRange(*parameter);
                    range && range->first >= INT_MIN && range->first <= INT_MAX && range->second >= INT_MIN
                    && range->second <= INT_MAX)
                    header.interleaved = ChannelPair{static_cast<int>(range->first), static_cast<int>(range->second)};
            }
        } else if (name == u"client_port") {
            header.clientPorts = parsePorts(parameter);
        } else if (name == u"server_port") {
            header.serverPorts = parsePorts(parameter);
        } else if (name == u"source") {
            if (parameter && !parameter->isEmpty())
                header.source = parameter->toString();
        }
    }
    return header;
}

} // namespace orlentis
