#pragma once

#include "Models/OrlentisError.h"
#include "Models/PTZError.h"

#include <QString>

#include <optional>
#include <variant>

namespace orlentis {

// What a Protect client call can fail with: a shared error with its sentence, a PTZ error, or
// cancellation (the connection settings changed, or the client went away, while it ran).
class UniFiProtectError {
public:
    struct Cancelled {};

    UniFiProtectError(OrlentisError error) : m_value(std::move(error)) {}
    UniFiProtectError(PTZError error) : m_value(std::move(error)) {}
    static UniFiProtectError cancelled() { return UniFiProtectError(Cancelled{}); }

    bool isCancelled() const { return std::holds_alternative<Cancelled>(m_value); }
    const OrlentisError* orlentisError() const { return std::get_if<OrlentisError>(&m_value); }
    const PTZError* ptzError() const { return std::get_if<PTZError>(&m_value); }
    bool is(OrlentisError::Case errorCase) const
    {
        const auto* error = orlentisError();
        return error && error->errorCase() == errorCase;
    }

    // As the shared error: cancellation reads as a failure with its own sentence.
    OrlentisError asOrlentisError() const;
    PTZError asPTZError() const;
    QString sentence() const;
    // The associated text alone: the sentence without the case's lead-in.
    QString text() const;
    nimbra::ErrorInfo errorInfo() const;

private:
    explicit UniFiProtectError(Cancelled value) : m_value(value) {}
    std::variant<OrlentisError, PTZError, Cancelled> m_value;
};

} // namespace orlentis
