#include "NimbraTransport/TransportFailure.h"

namespace nimbra {

QString TransportFailure::safeLogDescription() const
{
    QString text;
    switch (m_kind) {
    case Kind::cancelled: text = QStringLiteral("TransportFailure.cancelled"); break;
    case Kind::timedOut: text = QStringLiteral("TransportFailure.timedOut"); break;
    case Kind::badServerResponse: text = QStringLiteral("TransportFailure.badServerResponse"); break;
    case Kind::network: text = QStringLiteral("TransportFailure.network"); break;
    case Kind::answerTooLarge: text = QStringLiteral("TransportFailure.answerTooLarge"); break;
    }
    if (!m_detail.isEmpty())
        text += u'(' + m_detail + u')';
    return text;
}

ErrorInfo TransportFailure::errorInfo() const
{
    ErrorInfo info;
    info.typeName = QStringLiteral("NimbraTransport.TransportFailure");
    info.code = static_cast<int>(m_kind);
    info.localizedDescription = QStringLiteral("The service cannot be reached.");
    info.safeLogText = safeLogDescription();
    return info;
}

} // namespace nimbra
