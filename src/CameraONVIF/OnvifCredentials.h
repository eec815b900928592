#pragma once

#include <QString>

namespace orlentis {

// The account of one ONVIF device. The password never leaves the program in the clear: only the
// WS-Security digest of it (and HTTP Digest, or Basic over verified TLS) does.
struct OnvifCredentials {
    QString username;
    QString password;

    // A request carries a security header exactly when either field is set.
    bool isEmpty() const { return username.isEmpty() && password.isEmpty(); }

    bool operator==(const OnvifCredentials&) const = default;
};

} // namespace orlentis
