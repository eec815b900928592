#include "CameraLANSync/LANSyncKeyAgreement.h"

#include <QCryptographicHash>

#include <openssl/evp.h>

#include <memory>

namespace orlentis {

namespace {

constexpr int kKeyBytes = 32;

LANSyncError badKey()
{
    return LANSyncError::malformed(QStringLiteral("public key"));
}

struct PkeyContextFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

std::shared_ptr<void> ownKey(EVP_PKEY* key)
{
    return std::shared_ptr<void>(key, [](void* k) { EVP_PKEY_free(static_cast<EVP_PKEY*>(k)); });
}

} // namespace

std::expected<LANSyncKeyAgreement, LANSyncError> LANSyncKeyAgreement::create()
{
    std::unique_ptr<EVP_PKEY_CTX, PkeyContextFree> context(EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr));
    EVP_PKEY* key = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &key) != 1)
        return std::unexpected(LANSyncError::malformed(QStringLiteral("key agreement")));
    LANSyncKeyAgreement agreement;
    agreement.m_privateKey = ownKey(key);
    QByteArray publicKey(kKeyBytes, Qt::Uninitialized);
    size_t length = publicKey.size();
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(publicKey.data()), &length) != 1
        || length != size_t(kKeyBytes))
        return std::unexpected(LANSyncError::malformed(QStringLiteral("key agreement")));
    agreement.m_publicKey = publicKey;
    return agreement;
}

std::expected<LANSyncKeyAgreement, LANSyncError> LANSyncKeyAgreement::fromPrivateKey(QByteArrayView rawPrivateKey)
{
    if (rawPrivateKey.size() != kKeyBytes)
        return std::unexpected(badKey());
    EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr,
                                                 reinterpret_cast<const unsigned char*>(rawPrivateKey.data()), kKeyBytes);
    if (!key)
        return std::unexpected(badKey());
    LANSyncKeyAgreement agreement;
    agreement.m_privateKey = ownKey(key);
    QByteArray publicKey(kKeyBytes, Qt::Uninitialized);
    size_t length = publicKey.size();
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(publicKey.data()), &length) != 1)
        return std::unexpected(badKey());
    agreement.m_publicKey = publicKey;
    return agreement;
}

QByteArray LANSyncKeyAgreement::commitment(QByteArrayView publicKey)
{
    return QCryptographicHash::hash(publicKey, QCryptographicHash::Sha256);
}

std::expected<QByteArray, LANSyncError> LANSyncKeyAgreement::sharedSecret(QByteArrayView peerPublicKey) const
{
    if (peerPublicKey.size() != kKeyBytes)
        return std::unexpected(badKey());
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> peer(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, reinterpret_cast<const unsigned char*>(peerPublicKey.data()),
                                    kKeyBytes),
        EVP_PKEY_free);
    if (!peer)
        return std::unexpected(badKey());
    std::unique_ptr<EVP_PKEY_CTX, PkeyContextFree> context(
        EVP_PKEY_CTX_new(static_cast<EVP_PKEY*>(m_privateKey.get()), nullptr));
    QByteArray secret(kKeyBytes, Qt::Uninitialized);
    size_t length = secret.size();
    // OpenSSL refuses a peer key of small order (an all-zero secret) in the derive step.
    if (!context || EVP_PKEY_derive_init(context.get()) != 1 || EVP_PKEY_derive_set_peer(context.get(), peer.get()) != 1
        || EVP_PKEY_derive(context.get(), reinterpret_cast<unsigned char*>(secret.data()), &length) != 1
        || length != size_t(kKeyBytes))
        return std::unexpected(badKey());
    if (std::all_of(secret.begin(), secret.end(), [](char c) { return c == 0; }))
        return std::unexpected(badKey());
    return secret;
}

std::expected<LANSyncSessionCipher, LANSyncError> LANSyncKeyAgreement::sessionCipher(QByteArrayView peerPublicKey,
                                                                                     QByteArrayView senderHello,
                                                                                     QByteArrayView receiverHello) const
{
    auto secret = sharedSecret(peerPublicKey);
    if (!secret)
        return std::unexpected(secret.error());
    const QByteArray transcript = LANSyncSessionCipher::transcript(m_publicKey, peerPublicKey.toByteArray());
    // The Hellos go in as digests: a relay that edits either one (a name, a version) ends with
    // other keys on the two sides, and nothing opens.
    const QByteArray info = transcript + QCryptographicHash::hash(senderHello, QCryptographicHash::Sha256)
        + QCryptographicHash::hash(receiverHello, QCryptographicHash::Sha256);
    auto key = LANSyncSessionCipher::deriveKey(*secret, info);
    secret->fill(0);
    if (!key)
        return std::unexpected(key.error());
    return LANSyncSessionCipher(*key, LANSyncSessionCipher::makeVerificationCode(transcript));
}

} // namespace orlentis
