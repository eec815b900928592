#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSslCertificate>
#include <QString>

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

    // The failure of an RTSPS camera without a pin whose certificate the system's CAs refuse. It
    // is final: every attempt meets the same certificate, so it says what the person can do.
    static QString refusedSentence(const QString& host);
    static bool isRefusedSentence(const QString& text);
};

} // namespace orlentis
