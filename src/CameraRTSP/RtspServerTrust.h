#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSslCertificate>

namespace orlentis {

// Certificate pinning of RTSPS connections: a camera's self-signed certificate is trusted exactly
// when the server presents the pinned certificate as its leaf and that certificate is currently
// valid. The pinned leaf is the only anchor, so no other CA vouches for it; the host name plays
// no part (cameras are reached by address).
class RtspServerTrust {
public:
    RtspServerTrust() = delete;

    // `chain` is the peer's chain, leaf first; `pinnedCertificate` the pinned DER bytes.
    static bool evaluateServerTrust(const QList<QSslCertificate>& chain, const QByteArray& pinnedCertificate,
                                    const QDateTime& now = QDateTime::currentDateTimeUtc());
};

} // namespace orlentis
