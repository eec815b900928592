#include "SpaceMembership/SpaceEd25519SignatureVerifier.h"

#include <openssl/evp.h>

#include <memory>

namespace orlentis {

std::expected<bool, SpaceMembershipSignatureError> SpaceEd25519SignatureVerifier::verify(const QByteArray& signature,
                                                                                         const QByteArray& signedData,
                                                                                         const QByteArray& authorPublicKey) const
{
    constexpr qsizetype kPublicKeyBytes = 32;
    constexpr qsizetype kSignatureBytes = 64;
    if (authorPublicKey.size() != kPublicKeyBytes)
        return std::unexpected(SpaceMembershipSignatureError::invalidPublicKey);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(authorPublicKey.constData()),
                                    size_t(authorPublicKey.size())),
        &EVP_PKEY_free);
    if (!key)
        return std::unexpected(SpaceMembershipSignatureError::invalidPublicKey);
    if (signature.size() != kSignatureBytes)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return std::unexpected(SpaceMembershipSignatureError::primitiveUnavailable);
    const int verified = EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                                          size_t(signature.size()),
                                          reinterpret_cast<const unsigned char*>(signedData.constData()),
                                          size_t(signedData.size()));
    return verified == 1;
}

} // namespace orlentis
