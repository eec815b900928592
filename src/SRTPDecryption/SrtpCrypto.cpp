#include "SRTPDecryption/SrtpCrypto.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

namespace orlentis {

SrtpCrypto::Keys::~Keys()
{
    OPENSSL_cleanse(encryption.data(), encryption.size());
    OPENSSL_cleanse(authentication.data(), authentication.size());
    OPENSSL_cleanse(salt.data(), salt.size());
}

std::expected<SrtpCrypto::Keys, SrtpError> SrtpCrypto::deriveKeys(std::span<const std::uint8_t> masterKeyAndSalt,
                                                                  std::uint8_t firstLabel)
{
    if (masterKeyAndSalt.size() != kMasterKeyAndSaltSize)
        return std::unexpected(SrtpError{SrtpError::Code::unsupportedParameters});
    const auto masterKey = masterKeyAndSalt.first<16>();
    const auto masterSalt = masterKeyAndSalt.subspan<16, 14>();

    AesCounterMode cipher;
    if (!cipher.setKey(masterKey))
        return std::unexpected(SrtpError{SrtpError::Code::cryptoFailure});

    Keys keys;
    const auto derive = [&](std::uint8_t label, std::uint8_t* out, std::size_t size) {
        std::array<std::uint8_t, 16> counter{};
        std::copy(masterSalt.begin(), masterSalt.end(), counter.begin());
        // The label sits in the 56-bit key id aligned to the low end of the 112-bit salt.
        counter[7] ^= label;
        std::fill(out, out + size, 0);
        return cipher.apply(counter, out, out, size);
    };
    if (!derive(firstLabel, keys.encryption.data(), keys.encryption.size())
        || !derive(firstLabel + 1, keys.authentication.data(), keys.authentication.size())
        || !derive(firstLabel + 2, keys.salt.data(), keys.salt.size()))
        return std::unexpected(SrtpError{SrtpError::Code::cryptoFailure});
    return keys;
}

SrtpCrypto::AesCounterMode::~AesCounterMode()
{
    EVP_CIPHER_CTX_free(m_context); // also wipes the key schedule
}

bool SrtpCrypto::AesCounterMode::setKey(std::span<const std::uint8_t, 16> key)
{
    if (!m_context)
        m_context = EVP_CIPHER_CTX_new();
    return m_context && EVP_EncryptInit_ex(m_context, EVP_aes_128_ctr(), nullptr, key.data(), nullptr) == 1;
}

bool SrtpCrypto::AesCounterMode::apply(std::span<const std::uint8_t, 16> counterBlock, const std::uint8_t* in,
                                       std::uint8_t* out, std::size_t size)
{
    if (!m_context || EVP_EncryptInit_ex(m_context, nullptr, nullptr, nullptr, counterBlock.data()) != 1)
        return false;
    int written = 0;
    return size == 0 || EVP_EncryptUpdate(m_context, out, &written, in, static_cast<int>(size)) == 1;
}

SrtpCrypto::HmacSha1::~HmacSha1()
{
    EVP_MAC_CTX_free(m_context);
}

bool SrtpCrypto::HmacSha1::setKey(std::span<const std::uint8_t> key)
{
    if (!m_context) {
        EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        if (!mac)
            return false;
        m_context = EVP_MAC_CTX_new(mac);
        EVP_MAC_free(mac);
        if (!m_context)
            return false;
    }
    char digest[] = "SHA1";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_end(),
    };
    return EVP_MAC_init(m_context, key.data(), key.size(), params) == 1;
}

bool SrtpCrypto::HmacSha1::compute(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second,
                                   std::array<std::uint8_t, 20>& digest)
{
    // A null key keeps the key given to setKey and only resets the running hash.
    if (!m_context || EVP_MAC_init(m_context, nullptr, 0, nullptr) != 1)
        return false;
    if (EVP_MAC_update(m_context, first.data(), first.size()) != 1
        || EVP_MAC_update(m_context, second.data(), second.size()) != 1)
        return false;
    std::size_t written = 0;
    return EVP_MAC_final(m_context, digest.data(), &written, digest.size()) == 1 && written == digest.size();
}

} // namespace orlentis
