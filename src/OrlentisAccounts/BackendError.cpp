#include "OrlentisAccounts/BackendError.h"

#include "NimbraCore/NimbraError.h"

namespace orlentis {

QString BackendError::errorDescription() const
{
    switch (m_kind) {
    case Kind::status:
        switch (m_statusCode) {
        case 401: return QStringLiteral("Your sign-in expired. Sign in with Apple again.");
        case 403: return QStringLiteral("This is not available for this version of Orlentis.");
        case 404:
            return QStringLiteral("The Orlentis service no longer has this device. Refresh the list and try again.");
        case 413:
            return QStringLiteral("The log archive is too large to send. Choose a shorter timeframe, or describe the "
                                  "problem to ")
                   + QString::fromUtf16(supportEmail) + u'.';
        case 429: return QStringLiteral("Too many requests. Wait a little and try again.");
        case 503: return QStringLiteral("The Orlentis service is not available right now. Try again later.");
        default:
            return QStringLiteral("The Orlentis service could not complete the request (HTTP ")
                   + QString::number(m_statusCode) + QStringLiteral(").");
        }
    case Kind::transport: {
        // The transport names what went wrong in a word ("offline", "unavailable"): the sentence
        // says it in words a person acts on.
        const QString prefix = QStringLiteral("Could not reach the Orlentis service");
        if (m_message == u"offline")
            return prefix + QStringLiteral(": this computer is offline. Connect to the internet, then try again.");
        if (m_message == u"unavailable" || m_message.isEmpty())
            return prefix + QStringLiteral(". Check the internet connection, then try again.");
        if (m_message == nimbra::NimbraError::uploadTimedOut())
            return prefix + QStringLiteral(
                       ": the upload took too long. Try again on a faster connection, or choose a shorter timeframe.");
        return prefix + QStringLiteral(": ") + m_message + (m_message.endsWith(u'.') ? QString() : QStringLiteral("."));
    }
    case Kind::invalidResponse:
        return QStringLiteral("The Orlentis service gave an answer this version does not understand.");
    case Kind::cancelled: return QStringLiteral("The request was cancelled.");
    }
    return {};
}

nimbra::ErrorInfo BackendError::errorInfo() const
{
    nimbra::ErrorInfo info;
    info.typeName = QStringLiteral("OrlentisAccounts.BackendError");
    info.domain = QStringLiteral("OrlentisAccounts.BackendError");
    info.code = m_kind == Kind::status ? m_statusCode : static_cast<int>(m_kind);
    info.localizedDescription = errorDescription();
    return info;
}

} // namespace orlentis
