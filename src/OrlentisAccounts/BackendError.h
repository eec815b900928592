#pragma once

#include "NimbraCore/ErrorInfo.h"

#include <QString>

namespace orlentis {

// Why an account service call failed: the service's status, no answer, an answer (or browser
// callback) that cannot be read, or the caller's own cancellation. `errorDescription()` is the
// sentence the account views show.
class BackendError {
public:
    enum class Kind { status, transport, invalidResponse, cancelled };

    static BackendError status(int code) { return BackendError(Kind::status, code, {}); }
    static BackendError transport(QString message) { return BackendError(Kind::transport, 0, std::move(message)); }
    static BackendError invalidResponse() { return BackendError(Kind::invalidResponse, 0, {}); }
    static BackendError cancelled() { return BackendError(Kind::cancelled, 0, {}); }

    // Where the 413 text sends the user.
    static constexpr const char16_t* supportEmail = u"support@tessmor.com";

    Kind kind() const { return m_kind; }
    int statusCode() const { return m_statusCode; }
    const QString& message() const { return m_message; }
    bool isStatus(int code) const { return m_kind == Kind::status && m_statusCode == code; }
    bool isCancelled() const { return m_kind == Kind::cancelled; }

    QString errorDescription() const;
    // Never the transport message: it may quote what the network layer saw.
    nimbra::ErrorInfo errorInfo() const;

    bool operator==(const BackendError&) const = default;

private:
    BackendError(Kind kind, int statusCode, QString message)
        : m_kind(kind), m_statusCode(statusCode), m_message(std::move(message))
    {
    }

    Kind m_kind;
    int m_statusCode;
    QString m_message;
};

} // namespace orlentis
