#include "NimbraTransport/NimbraClientError.h"

namespace nimbra {

NimbraClientError::Kind NimbraClientError::kind() const
{
    switch (m_value.index()) {
    case 0: return Kind::service;
    case 1: return Kind::input;
    case 2: return Kind::invalidRequest;
    default: return Kind::cancelled;
    }
}

std::optional<NimbraError> NimbraClientError::serviceError() const
{
    if (const auto* error = std::get_if<NimbraError>(&m_value))
        return *error;
    return std::nullopt;
}

std::optional<DiagnosticsInputError> NimbraClientError::inputError() const
{
    if (const auto* error = std::get_if<DiagnosticsInputError>(&m_value))
        return *error;
    return std::nullopt;
}

QString NimbraClientError::errorDescription() const
{
    switch (kind()) {
    case Kind::service: return std::get<NimbraError>(m_value).errorDescription();
    case Kind::input: return std::get<DiagnosticsInputError>(m_value).errorDescription();
    case Kind::invalidRequest:
        return QStringLiteral("The request to the service could not be formed. Nothing was sent.");
    case Kind::cancelled: return QStringLiteral("The request was cancelled.");
    }
    return {};
}

QString NimbraClientError::safeLogDescription() const
{
    switch (kind()) {
    case Kind::service: return std::get<NimbraError>(m_value).safeLogDescription();
    case Kind::input: return std::get<DiagnosticsInputError>(m_value).safeLogDescription();
    case Kind::invalidRequest: return QStringLiteral("NimbraClientError.invalidRequest");
    case Kind::cancelled: return QStringLiteral("NimbraClientError.cancelled");
    }
    return {};
}

ErrorInfo NimbraClientError::errorInfo() const
{
    switch (kind()) {
    case Kind::service: return std::get<NimbraError>(m_value).errorInfo();
    case Kind::input: return std::get<DiagnosticsInputError>(m_value).errorInfo();
    default: break;
    }
    ErrorInfo info;
    info.typeName = QStringLiteral("NimbraTransport.NimbraClientError");
    info.code = static_cast<int>(kind());
    info.localizedDescription = errorDescription();
    info.safeLogText = safeLogDescription();
    return info;
}

} // namespace nimbra
