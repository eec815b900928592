#include "NimbraCore/NimbraError.h"

namespace nimbra {

QString NimbraError::errorDescription() const
{
    switch (m_kind) {
    case Kind::status:
        switch (m_statusCode) {
        case 401: return QStringLiteral("Your sign-in expired. Sign in with Apple again.");
        case 403: return QStringLiteral("This is not available for this version of the app.");
        case 413:
            return QStringLiteral("The log archive is too large to send. Choose a shorter timeframe and try again.");
        case 429: return QStringLiteral("Too many requests. Wait a little and try again.");
        case 503: return QStringLiteral("The service is not available right now. Try again later.");
        default:
            return QStringLiteral("The service could not complete the request (HTTP ") + QString::number(m_statusCode)
                   + QStringLiteral(").");
        }
    case Kind::transport:
        if (m_transportDescription == uploadTimedOut())
            return QStringLiteral("The log archive took too long to send. Try again on a faster connection, or "
                                  "choose a shorter timeframe.");
        return QStringLiteral("The service cannot be reached. You can continue offline.");
    case Kind::invalidResponse:
        return QStringLiteral("The service gave an answer this version does not understand.");
    }
    return {};
}

QString NimbraError::safeLogDescription() const
{
    switch (m_kind) {
    case Kind::status: return QStringLiteral("NimbraError.status(") + QString::number(m_statusCode) + u')';
    case Kind::transport: return QStringLiteral("NimbraError.transport");
    case Kind::invalidResponse: return QStringLiteral("NimbraError.invalidResponse");
    }
    return {};
}

ErrorInfo NimbraError::errorInfo() const
{
    ErrorInfo info;
    info.typeName = QStringLiteral("NimbraCore.NimbraError");
    info.code = m_kind == Kind::status ? m_statusCode : 0;
    info.localizedDescription = errorDescription();
    info.safeLogText = safeLogDescription();
    return info;
}

} // namespace nimbra
