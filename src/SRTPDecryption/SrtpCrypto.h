#pragma once

#include "SRTPDecryption/SrtpError.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

struct evp_cipher_ctx_st;
struct evp_mac_ctx_st;

namespace orlentis {

// The cryptographic steps of AES_CM_128_HMAC_SHA1_80 (RFC 3711) on OpenSSL 3.
class SrtpCrypto {
public:
    SrtpCrypto() = delete;

    static constexpr std::size_t kMasterKeyAndSaltSize = 30;
    static constexpr std::size_t kTagSize = 10;

    // One set of session keys. Copies wipe themselves when they go.
    struct Keys {
        std::array<std::uint8_t, 16> encryption{};
        std::array<std::uint8_t, 20> authentication{};
        std::array<std::uint8_t, 14> salt{};

        Keys() = default;
        Keys(const Keys&) = default;
        Keys& operator=(const Keys&) = default;
        ~Keys();
        bool operator==(const Keys&) const = default;
    };

    // RFC 3711 section 4.3 with key derivation rate 0: labels firstLabel, +1, +2 give the
    // encryption key, the authentication key and the salt.
    static std::expected<Keys, SrtpError> deriveKeys(std::span<const std::uint8_t> masterKeyAndSalt,
                                                     std::uint8_t firstLabel);

    // AES-128 in counter mode, keyed once; each call only loads a new counter block, so the
    // key schedule is not redone per packet.
    class AesCounterMode {
    public:
        AesCounterMode() = default;
        AesCounterMode(const AesCounterMode&) = delete;
        AesCounterMode& operator=(const AesCounterMode&) = delete;
        ~AesCounterMode();

        bool setKey(std::span<const std::uint8_t, 16> key);
        // `in` and `out` may be the same bytes.
        bool apply(std::span<const std::uint8_t, 16> counterBlock, const std::uint8_t* in, std::uint8_t* out,
                   std::size_t size);

    private:
        evp_cipher_ctx_st* m_context = nullptr;
    };

    // HMAC-SHA1, keyed once; each tag re-initializes the keyed state instead of rehashing the key.
    class HmacSha1 {
    public:
        HmacSha1() = default;
        HmacSha1(const HmacSha1&) = delete;
        HmacSha1& operator=(const HmacSha1&) = delete;
        ~HmacSha1();

        bool setKey(std::span<const std::uint8_t> key);
        bool compute(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second,
                     std::array<std::uint8_t, 20>& digest);

    private:
        evp_mac_ctx_st* m_context = nullptr;
    };
};

} // namespace orlentis
