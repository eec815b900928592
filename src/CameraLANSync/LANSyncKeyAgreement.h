#pragma once

#include "CameraLANSync/LANSyncError.h"
#include "CameraLANSync/LANSyncSessionCipher.h"

#include <QByteArray>

#include <expected>
#include <memory>

namespace orlentis {

// One side's fresh X25519 key pair for one exchange; never stored, logged or reused.
class LANSyncKeyAgreement {
public:
    // A new random key pair.
    static std::expected<LANSyncKeyAgreement, LANSyncError> create();
    // A key pair from a raw 32-byte private key, for known-answer tests.
    static std::expected<LANSyncKeyAgreement, LANSyncError> fromPrivateKey(QByteArrayView rawPrivateKey);

    const QByteArray& publicKeyData() const { return m_publicKey; }
    // SHA-256 of the public key: what the sender commits to before it sees the receiver's key.
    QByteArray commitment() const { return commitment(m_publicKey); }
    static QByteArray commitment(QByteArrayView publicKey);

    // The session cipher with the peer: the key binds both public keys and both Hellos (as sent),
    // the code binds the two keys. A key that is not 32 bytes, or one of small order (the shared
    // secret would be all zeros), is `malformed` "public key".
    std::expected<LANSyncSessionCipher, LANSyncError> sessionCipher(QByteArrayView peerPublicKey,
                                                                    QByteArrayView senderHello,
                                                                    QByteArrayView receiverHello) const;
    // The raw X25519 shared secret.
    std::expected<QByteArray, LANSyncError> sharedSecret(QByteArrayView peerPublicKey) const;

private:
    std::shared_ptr<void> m_privateKey;
    QByteArray m_publicKey;
};

} // namespace orlentis
