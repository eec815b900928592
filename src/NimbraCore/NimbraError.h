#pragma once

#include "NimbraCore/ErrorInfo.h"

#include <QString>

namespace nimbra {

// A failed request to the maker's service: an unsuccessful HTTP status, a transport failure, or
// an answer (or sign-in address) that was unreadable or failed its checks.
class NimbraError : public SafeLoggable {
public:
    enum class Kind { status, transport, invalidResponse };

    static NimbraError status(int code) { return NimbraError(Kind::status, code, {}); }
    // `description` is a short text for the code that handles it; it never reaches a log.
    static NimbraError transport(const QString& description) { return NimbraError(Kind::transport, 0, description); }
    static NimbraError invalidResponse() { return NimbraError(Kind::invalidResponse, 0, {}); }

    // The exact transport text of a diagnostics upload that ran out of time.
    static QString uploadTimedOut() { return QStringLiteral("upload timed out"); }

    Kind kind() const { return m_kind; }
    int statusCode() const { return m_statusCode; }
    const QString& transportDescription() const { return m_transportDescription; }

    QString errorDescription() const;
    QString safeLogDescription() const override;
    ErrorInfo errorInfo() const;

    bool operator==(const NimbraError& other) const
    {
        return m_kind == other.m_kind && m_statusCode == other.m_statusCode
               && m_transportDescription == other.m_transportDescription;
    }

private:
    NimbraError(Kind kind, int statusCode, const QString& transportDescription)
        : m_kind(kind), m_statusCode(statusCode), m_transportDescription(transportDescription)
    {
    }

    Kind m_kind;
    int m_statusCode;
    QString m_transportDescription;
};

} // namespace nimbra
