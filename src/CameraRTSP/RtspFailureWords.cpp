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

} // namespace orlentis
