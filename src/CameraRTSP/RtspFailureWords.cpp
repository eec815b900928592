#include "CameraRTSP/RtspFailureWords.h"

#include <QRegularExpression>

namespace orlentis {

QString RtspFailureWords::address(const QString& host, int port)
{
    return (host.contains(u':') ? u'[' + host + u']' : host) + u':' + QString::number(port);
}

QString RtspFailureWords::notAnswering(const QString& address)
{
    return QStringLiteral("The camera at %1 is not answering.").arg(address);
}

QString RtspFailureWords::nameNotFound(const QString& host)
{
    return QStringLiteral("The name %1 could not be found. Check the camera's address, or use its IP address.").arg(host);
}

QString RtspFailureWords::missingStream(const QString& address)
{
    return QStringLiteral("The camera at %1 has no stream at this address. Check the stream path in the camera's settings.")
        .arg(address);
}

bool RtspFailureWords::isMissingStream(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^The camera at \\S+ has no stream at this address\\."));
    return pattern.match(text).hasMatch();
}

QString RtspFailureWords::streamAway(const QString& address)
{
    return QStringLiteral("The camera at %1 is not offering this stream right now. It played earlier, so its source may be "
                          "restarting.")
        .arg(address);
}

bool RtspFailureWords::isStreamAway(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^The camera at \\S+ is not offering this stream right now\\."));
    return pattern.match(text).hasMatch();
}

QString RtspFailureWords::multicastOnly(const QString& address)
{
    return QStringLiteral("The camera at %1 offers this stream only by multicast, which Orlentis does not play. Turn on "
                          "unicast streaming (RTSP over UDP or TCP) in the camera's settings, then try again.")
        .arg(address);
}

bool RtspFailureWords::isMulticastOnly(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^The camera at \\S+ offers this stream only by multicast,"));
    return pattern.match(text).hasMatch();
}

} // namespace orlentis
