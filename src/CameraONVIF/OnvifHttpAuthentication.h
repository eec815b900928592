#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace orlentis {

// The answer to an HTTP authentication challenge of an ONVIF service: Digest (RFC 7616 with MD5,
// "auth" quality of protection when offered, else the RFC 2069 form), or Basic. Digest wins when
// both are offered; the client allows Basic only over verified TLS.
struct OnvifHttpAuthentication {
    enum class Scheme { basic, digest };

    Scheme scheme = Scheme::basic;
    QString realm;
    QString nonce;
    std::optional<QString> opaque;
    bool qopAuth = false;

    // From every WWW-Authenticate value of a 401 answer; nothing when none is usable.
    static std::optional<OnvifHttpAuthentication> fromChallenges(const QList<QByteArray>& values);

    // The Authorization value for one request; `clientNonce` is fresh per request.
    QByteArray authorization(const QString& username, const QString& password, const QByteArray& method,
                             const QByteArray& uri, const QByteArray& clientNonce) const;
};

} // namespace orlentis
