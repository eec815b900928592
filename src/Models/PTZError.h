#pragma once

#include "NimbraCore/ErrorInfo.h"

#include <QString>

namespace orlentis {

// Why a PTZ operation failed. `permissionDenied` and `unsupported` are the camera's answers;
// `transport` carries the controller's own failure (network, protocol) as the error it was.
class PTZError {
public:
    enum class Case { permissionDenied, unsupported, transport };

    static PTZError permissionDenied(const QString& message) { return PTZError(Case::permissionDenied, message); }
    static PTZError unsupported() { return PTZError(Case::unsupported, {}); }
    static PTZError transport(const nimbra::ErrorInfo& error);

    Case errorCase() const { return m_case; }
    const QString& message() const { return m_message; }
    // The user-facing sentence: the message itself for `permissionDenied` and `transport`.
    QString errorDescription() const;
    nimbra::ErrorInfo errorInfo() const;

    // Same case with the same message.
    bool operator==(const PTZError& other) const { return m_case == other.m_case && m_message == other.m_message; }

private:
    PTZError(Case errorCase, QString message) : m_case(errorCase), m_message(std::move(message)) {}

    Case m_case;
    QString m_message;
    nimbra::ErrorInfo m_transport;
};

} // namespace orlentis
