#include "CameraAutomation/ActionTransportError.h"

namespace orlentis {

ActionTransportError ActionTransportError::from(QNetworkReply::NetworkError error, const QUrl& url, bool timedOut)
{
    // Our own time-out and a user's cancel both arrive as OperationCanceledError: the caller knows which.
    if (timedOut || error == QNetworkReply::TimeoutError)
        return {Kind::timedOut, url};
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return {Kind::cannotConnect, url};
    case QNetworkReply::HostNotFoundError:
        return {Kind::hostNotFound, url};
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return {Kind::connectionLost, url};
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return {error == QNetworkReply::SslHandshakeFailedError ? Kind::secureConnectionFailed : Kind::other, url};
    case QNetworkReply::OperationCanceledError:
        return {Kind::cancelled, url};
    default:
        return {Kind::other, url};
    }
}

QString ActionTransportError::message() const
{
    switch (kind) {
    case Kind::timedOut:
        return QStringLiteral("The request timed out.");
    case Kind::cannotConnect:
        return QStringLiteral("Could not connect to the server.");
    case Kind::hostNotFound:
        return QStringLiteral("The server could not be found.");
    case Kind::connectionLost:
        return QStringLiteral("The network connection was lost.");
    case Kind::secureConnectionFailed:
        return QStringLiteral("A secure connection to the server could not be made.");
    case Kind::cancelled:
        return QStringLiteral("The request was cancelled.");
    case Kind::other:
        break;
    }
    return QStringLiteral("The request could not be completed.");
}

nimbra::ErrorInfo ActionTransportError::errorInfo() const
{
    nimbra::ErrorInfo info;
    info.typeName = QStringLiteral("CameraAutomation.ActionTransportError");
    info.code = qint64(kind);
    info.localizedDescription = message();
    info.failingURL = failingURL;
    return info;
}

} // namespace orlentis
