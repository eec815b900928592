#pragma once

#include "CameraRTSP/RtspMethod.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace orlentis {

// The camera's authentication challenge and the Authorization values that answer it: Basic, or
// Digest in its RFC 2069 form (MD5, no qop, no client nonce).
struct RtspAuth {
    enum class Kind { none, basic, digest };

    Kind kind = Kind::none;
    // Digest only. `opaque` and `qop` tell one challenge from another and are never sent back.
    QString realm;
    QString nonce;
    std::optional<QString> opaque;
    std::optional<QString> qop;

    static RtspAuth none() { return {}; }
    static RtspAuth basic()
    {
        RtspAuth auth;
        auth.kind = Kind::basic;
        return auth;
    }
    static RtspAuth digest(QString realm, QString nonce, std::optional<QString> opaque = std::nullopt,
                           std::optional<QString> qop = std::nullopt)
    {
        return {Kind::digest, std::move(realm), std::move(nonce), std::move(opaque), std::move(qop)};
    }

    // One WWW-Authenticate value; anything unusable (another scheme, a Digest challenge without
    // realm or nonce) gives `none`.
    static RtspAuth parse(const std::optional<QString>& challenge);
    // Every WWW-Authenticate line of a response: a usable Digest challenge wins over Basic, so a
    // camera offering both never gets the password in the clear.
    static RtspAuth parse(const QStringList& challenges);

    // The Authorization value for one request, or nothing for `none`. The CSeq does not enter it.
    std::optional<QString> authorization(const QString& username, const QString& password, RtspMethod method,
                                         const QString& uri, int cSeq) const;

    // For logs: never the nonce or credentials.
    QString logDescription() const;

    bool operator==(const RtspAuth&) const = default;
};

} // namespace orlentis
