#include "NimbraCore/DiagnosticsInputError.h"

namespace nimbra {

QString DiagnosticsInputError::errorDescription() const
{
    switch (m_kind) {
    case Kind::emptyArchive: return QStringLiteral("The log archive is empty or could not be read. Try again.");
    case Kind::archiveTooLarge:
        return QStringLiteral("The log archive is too large to send. Choose a shorter timeframe and try again.");
    case Kind::descriptionTooLong: return QStringLiteral("The description is too long. Shorten it and try again.");
    }
    return {};
}

QString DiagnosticsInputError::safeLogDescription() const
{
    switch (m_kind) {
    case Kind::emptyArchive: return QStringLiteral("DiagnosticsInputError.emptyArchive");
    case Kind::archiveTooLarge: return QStringLiteral("DiagnosticsInputError.archiveTooLarge");
    case Kind::descriptionTooLong: return QStringLiteral("DiagnosticsInputError.descriptionTooLong");
    }
    return {};
}

ErrorInfo DiagnosticsInputError::errorInfo() const
{
    ErrorInfo info;
    info.typeName = QStringLiteral("NimbraCore.DiagnosticsInputError");
    info.code = int(m_kind);
    info.localizedDescription = errorDescription();
    info.safeLogText = safeLogDescription();
    return info;
}

} // namespace nimbra
