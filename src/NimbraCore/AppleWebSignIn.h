#pragma once

#include "NimbraCore/NimbraError.h"

#include <QString>

#include <expected>
#include <optional>

namespace nimbra {

// The two checks of the browser sign-in: the authorization address the service hands out before
// it is opened, and the callback address the browser returns with. Both take the address as
// text: QUrl folds the case of schemes and hosts, which these checks compare as written.
class AppleWebSignIn {
public:
    AppleWebSignIn() = delete;

    // The host of the authorization endpoint the service's addresses must point at.
    static QString authorizationHost() { return QStringLiteral("appleid.apple.com"); }

    // Succeeds when the address is the authorization endpoint over https and carries exactly our
    // state and nonce digest; otherwise invalidResponse.
    static std::expected<void, NimbraError> validateAuthorizationURL(QStringView url, const QString& state,
                                                                     const QString& nonceHash);

    // The ticket of a finished sign-in, nothing when the user cancelled it, invalidResponse for any
    // other address. The state is checked before anything else is read from the query, so only a
    // callback of our own sign-in can cancel it.
    static std::expected<std::optional<QString>, NimbraError> ticket(QStringView callbackURL,
                                                                     const QString& callbackScheme,
                                                                     const QString& expectedState);
};

} // namespace nimbra
