#pragma once

#include "CameraLANSync/LANSyncError.h"

#include <QByteArray>
#include <QString>

#include <expected>

namespace orlentis {

// The AES-256-GCM key of one exchange and the code both people compare. A sealed payload is
// nonce (12, random per seal) ‖ ciphertext ‖ tag (16), with no additional data.
class LANSyncSessionCipher {
public:
    LANSyncSessionCipher(QByteArray key, QString verificationCode)
        : m_key(std::move(key)), m_verificationCode(std::move(verificationCode))
    {
    }

    const QString& verificationCode() const { return m_verificationCode; }
    // For tests of the derivation only; never logged.
    const QByteArray& key() const { return m_key; }

    std::expected<QByteArray, LANSyncError> seal(QByteArrayView plaintext) const;
    // Any failure (short, altered, another key) is `malformed` "sealed frame".
    std::expected<QByteArray, LANSyncError> open(QByteArrayView sealed) const;

    // The two raw public keys, the smaller (unsigned bytes) first.
    static QByteArray transcript(const QByteArray& ownKey, const QByteArray& peerKey);
    // "%03d %03d" of BE32(SHA-256(code label ‖ transcript)[0..4]) mod 10⁶.
    static QString makeVerificationCode(QByteArrayView transcript);
    // HKDF-SHA256(shared, salt = key label, info) → 32 bytes.
    static std::expected<QByteArray, LANSyncError> deriveKey(QByteArrayView sharedSecret, QByteArrayView info);

private:
    QByteArray m_key;
    QString m_verificationCode;
};

} // namespace orlentis
