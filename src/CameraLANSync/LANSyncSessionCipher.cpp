#include "CameraLANSync/LANSyncSessionCipher.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>

namespace orlentis {

namespace {

constexpr char kKeyLabel[] = "orlentis-lansync-key";    // 20 bytes: the HKDF salt
constexpr char kCodeLabel[] = "orlentis-lansync-code1"; // 22 bytes: first input of the code digest
static_assert(sizeof kKeyLabel - 1 == 20 && sizeof kCodeLabel - 1 == 22);
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
constexpr int kKeyBytes = 32;

LANSyncError badSeal()
{
    return LANSyncError::malformed(QStringLiteral("sealed frame"));
}

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct KdfFree {
    void operator()(EVP_KDF* k) const { EVP_KDF_free(k); }
};
struct KdfContextFree {
    void operator()(EVP_KDF_CTX* c) const { EVP_KDF_CTX_free(c); }
};


} // namespace

QByteArray LANSyncSessionCipher::transcript(const QByteArray& ownKey, const QByteArray& peerKey)
{
    const bool ownFirst = std::lexicographical_compare(
        ownKey.begin(), ownKey.end(), peerKey.begin(), peerKey.end(),
        [](char a, char b) { return static_cast<unsigned char>(a) < static_cast<unsigned char>(b); });
    return ownFirst ? ownKey + peerKey : peerKey + ownKey;
}

QString LANSyncSessionCipher::makeVerificationCode(QByteArrayView transcript)
{
    QCryptographicHash digest(QCryptographicHash::Sha256);
    digest.addData(QByteArrayView(kCodeLabel, 22));
    digest.addData(transcript);
    const QByteArray result = digest.result();
    const quint32 value = qFromBigEndian<quint32>(result.constData()) % 1'000'000;
    return QString::asprintf("%03u %03u", value / 1000, value % 1000);
}

std::expected<QByteArray, LANSyncError> LANSyncSessionCipher::deriveKey(QByteArrayView sharedSecret, QByteArrayView info)
{
    std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    std::unique_ptr<EVP_KDF_CTX, KdfContextFree> context(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr);
    if (!context)
        return std::unexpected(LANSyncError::malformed(QStringLiteral("key agreement")));
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char*>(sharedSecret.data()), size_t(sharedSecret.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(kKeyLabel), 20),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()), size_t(info.size())),
        OSSL_PARAM_construct_end(),
    };
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    if (EVP_KDF_derive(context.get(), reinterpret_cast<unsigned char*>(key.data()), key.size(), params) != 1)
        return std::unexpected(LANSyncError::malformed(QStringLiteral("key agreement")));
    return key;
}

std::expected<QByteArray, LANSyncError> LANSyncSessionCipher::seal(QByteArrayView plaintext) const
{
    QByteArray sealed(kNonceBytes + plaintext.size() + kTagBytes, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
    int length = 0;
    int final = 0;
    if (m_key.size() != kKeyBytes || !context || RAND_bytes(out, kNonceBytes) != 1
        || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1
        || EVP_EncryptInit_ex(context.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(m_key.constData()), out) != 1
        || EVP_EncryptUpdate(context.get(), out + kNonceBytes, &length,
                             reinterpret_cast<const unsigned char*>(plaintext.data()), int(plaintext.size())) != 1
        || EVP_EncryptFinal_ex(context.get(), out + kNonceBytes + length, &final) != 1
        || length + final != plaintext.size()
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, out + kNonceBytes + plaintext.size()) != 1)
        return std::unexpected(badSeal());
    return sealed;
}

std::expected<QByteArray, LANSyncError> LANSyncSessionCipher::open(QByteArrayView sealed) const
{
    if (sealed.size() < kNonceBytes + kTagBytes || m_key.size() != kKeyBytes)
        return std::unexpected(badSeal());
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
    const int cipherBytes = int(sealed.size() - kNonceBytes - kTagBytes);
    QByteArray plaintext(cipherBytes, Qt::Uninitialized);
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
    int length = 0;
    int final = 0;
    QByteArray tag(reinterpret_cast<const char*>(in + kNonceBytes + cipherBytes), kTagBytes);
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1
        || EVP_DecryptInit_ex(context.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(m_key.constData()), in) != 1
        || EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plaintext.data()), &length, in + kNonceBytes,
                             cipherBytes) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1
        || EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plaintext.data()) + length, &final) != 1)
        return std::unexpected(badSeal());
    plaintext.resize(length + final);
    return plaintext;
}

} // namespace orlentis
