#include "Models/OrlentisError.h"

#include "NimbraCore/HttpStatusPhrase.h"

namespace orlentis {

OrlentisError OrlentisError::networkRequestFailed(std::int64_t statusCode, const QString& message)
{
    return {Case::networkRequestFailed, message, statusCode};
}

OrlentisError OrlentisError::persistenceReadFailed(const QString& path, const QString& underlying)
{
    return {Case::persistenceReadFailed, path, 0, underlying};
}

OrlentisError OrlentisError::persistenceWriteFailed(const QString& path, const QString& underlying)
{
    return {Case::persistenceWriteFailed, path, 0, underlying};
}

QString OrlentisError::errorDescription() const
{
    switch (m_case) {
    case Case::failed: return m_text;
    // Every such text is already a sentence for a person (what to change, and where); a lead-in
    // would only repeat it. Logs tell the case by its code.
    case Case::invalidConfiguration: return m_text;
    case Case::unsupportedPlatform: return QStringLiteral("Unsupported platform: ") + m_text;
    case Case::streamingConnectionFailed: return QStringLiteral("Streaming connection failed: ") + m_text;
    case Case::streamingDecodeFailed: return QStringLiteral("Streaming decode failed: ") + m_text;
    case Case::streamingUnsupportedCodec: return QStringLiteral("Unsupported codec: ") + m_text;
    case Case::networkRequestFailed: {
        // A peer may send a status without its reason phrase: the standard phrase stands in.
        const QString reason = m_text.trimmed().isEmpty() ? nimbra::httpStatusPhrase(m_statusCode) : m_text;
        const QString title = QStringLiteral("Network request failed (") + QString::number(m_statusCode) + u')';
        return reason.isEmpty() ? title : title + QStringLiteral(": ") + reason;
    }
    case Case::persistenceReadFailed: return QStringLiteral("Failed to read ") + m_text + QStringLiteral(": ") + m_underlying;
    case Case::persistenceWriteFailed:
        return QStringLiteral("Failed to write ") + m_text + QStringLiteral(": ") + m_underlying;
    case Case::persistenceCorruptData: return QStringLiteral("Corrupt data at ") + m_text;
    case Case::persistenceFileNotFound: return QStringLiteral("File not found: ") + m_text;
    case Case::recordingFileServerUnavailable: return QStringLiteral("File server unavailable: ") + m_text;
    case Case::recordingEncryptionFailed: return QStringLiteral("Recording encryption failed: ") + m_text;
    case Case::authenticationFailed: return QStringLiteral("Authentication failed: ") + m_text;
    case Case::authenticationKeychainError: return QStringLiteral("Keychain error: ") + m_text;
    case Case::streamingTimeout: return QStringLiteral("Streaming connection timed out");
    case Case::networkUnreachable: return QStringLiteral("Network is unreachable");
    case Case::networkInvalidResponse: return QStringLiteral("Invalid network response");
    case Case::recordingInsufficientStorage: return QStringLiteral("Insufficient storage for recording");
    case Case::authenticationTokenExpired: return QStringLiteral("Authentication token expired");
    }
    return m_text;
}

nimbra::ErrorInfo OrlentisError::errorInfo() const
{
    nimbra::ErrorInfo info;
    info.typeName = QStringLiteral("Models.OrlentisError");
    info.domain = domain();
    info.code = code();
    info.localizedDescription = errorDescription();
    return info;
}

} // namespace orlentis
