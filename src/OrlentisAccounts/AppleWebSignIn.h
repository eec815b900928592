#pragma once

#include "OrlentisAccounts/BackendError.h"

#include <QString>

#include <expected>
#include <optional>
#include <variant>

namespace orlentis {

// The browser sign-in callback: "com.tessmor.orlentis.auth://callback?state=…&ticket=…" (or
// "error=…"). Anything that is not exactly that, for exactly this attempt, is refused.
class AppleWebSignIn {
public:
    AppleWebSignIn() = delete;

    static constexpr const char16_t* callbackScheme = u"com.tessmor.orlentis.auth";
    static constexpr int ticketLength = 43;

    // The callback reports an error for another (older) attempt.
    struct AttemptExpired {
        bool operator==(const AttemptExpired&) const = default;
    };
    using Failure = std::variant<BackendError, AttemptExpired>;

    // The ticket; nothing when the user cancelled in the browser. Checks run in a fixed order and
    // the first that fails decides; every failure but a stale attempt's error is invalidResponse.
    static std::expected<std::optional<QString>, Failure> ticket(const QString& callbackURL,
                                                                 const QString& expectedState);
};

} // namespace orlentis
