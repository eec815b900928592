#pragma once

#include "NimbraCore/DiagnosticsInputError.h"
#include "NimbraCore/ErrorInfo.h"
#include "NimbraCore/NimbraError.h"

#include <QString>

#include <optional>
#include <variant>

namespace nimbra {

// Why a call of the service client ended without its result: the service's own error, an input
// that a support upload refuses, a request that could not be built, or the owner's cancellation.
class NimbraClientError : public SafeLoggable {
public:
    enum class Kind { service, input, invalidRequest, cancelled };

    NimbraClientError(NimbraError error) : m_value(std::move(error)) {}
    NimbraClientError(DiagnosticsInputError error) : m_value(error) {}
    static NimbraClientError cancelled() { return NimbraClientError(Cancelled{}); }
    // An address or body that cannot be formed: nothing was sent.
    static NimbraClientError invalidRequest() { return NimbraClientError(InvalidRequest{}); }

    Kind kind() const;
    bool isCancelled() const { return kind() == Kind::cancelled; }
    std::optional<NimbraError> serviceError() const;
    std::optional<DiagnosticsInputError> inputError() const;

    QString errorDescription() const;
    QString safeLogDescription() const override;
    ErrorInfo errorInfo() const;

    bool operator==(const NimbraClientError& other) const { return m_value == other.m_value; }

private:
    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };
    struct InvalidRequest {
        bool operator==(const InvalidRequest&) const = default;
    };
    explicit NimbraClientError(Cancelled value) : m_value(value) {}
    explicit NimbraClientError(InvalidRequest value) : m_value(value) {}

    std::variant<NimbraError, DiagnosticsInputError, InvalidRequest, Cancelled> m_value;
};

} // namespace nimbra
