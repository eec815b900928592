// libcrypto opened at its first call: a player that meets no SRTP stream and no stored secret does
// not load it at start (3 ms of every start here).
#include "NimbraCore/RuntimeLibrary.h"

#include <openssl/core.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

namespace {

// The major version the headers describe.
nimbra::RuntimeLibrary libcrypto("libcrypto.so.3");

} // namespace

// Hidden: a TLS library loaded later binds to libcrypto's own functions, never to these.
#pragma GCC visibility push(hidden)

NIMBRA_RUNTIME_FORWARD(libcrypto, int, CRYPTO_memcmp, (const void* in_a, const void* in_b, size_t len), (in_a, in_b, len))
NIMBRA_RUNTIME_FORWARD(libcrypto, void, OPENSSL_cleanse, (void* ptr, size_t len), (ptr, len))
NIMBRA_RUNTIME_FORWARD(libcrypto, int, RAND_bytes, (unsigned char* buf, int num), (buf, num))

NIMBRA_RUNTIME_FORWARD(libcrypto, OSSL_PARAM, OSSL_PARAM_construct_utf8_string, (const char* key, char* buf, size_t bsize),
                       (key, buf, bsize))
NIMBRA_RUNTIME_FORWARD(libcrypto, OSSL_PARAM, OSSL_PARAM_construct_octet_string, (const char* key, void* buf, size_t bsize),
                       (key, buf, bsize))
NIMBRA_RUNTIME_FORWARD(libcrypto, OSSL_PARAM, OSSL_PARAM_construct_end, (void), ())

NIMBRA_RUNTIME_FORWARD(libcrypto, EVP_CIPHER_CTX*, EVP_CIPHER_CTX_new, (void), ())
NIMBRA_RUNTIME_FORWARD(libcrypto, void, EVP_CIPHER_CTX_free, (EVP_CIPHER_CTX* c), (c))
NIMBRA_RUNTIME_FORWARD(libcrypto, int, EVP_CIPHER_CTX_ctrl, (EVP_CIPHER_CTX* ctx, int type, int arg, void* ptr),
                       (ctx, type, arg, ptr))
NIMBRA_RUNTIME_FORWARD(libcrypto, const EVP_CIPHER*, EVP_aes_128_ctr, (void), ())
NIMBRA_RUNTIME_FORWARD(libcrypto, const EVP_CIPHER*, EVP_aes_256_gcm, (void), ())
NIMBRA_RUNTIME_FORWARD(libcrypto, int, EVP_EncryptInit_ex,
                       (EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, ENGINE* impl, const unsigned char* key,
                        const unsigned char* iv),
                       (ctx, cipher, impl, key, iv))
NIMBRA_RUNTIME_FORWARD(libcrypto, int, EVP_EncryptUpdate,
                       (EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl, const unsigned char* in, int inl),
                       (ctx, out, outl, in, inl))
NIMBRA_RUNTIME_FORWARD(libcrypto, int, EVP_EncryptFinal_ex, (EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl),
                       (ctx, out, outl))
NIMBRA_RUNTIME_FORWARD(libcrypto, int, EVP_DecryptInit_ex,
                       (EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, ENGINE* impl, const unsigned char* key,
                        const unsigned char* iv),
                       (ctx, cipher, impl, key, iv))
NIMBRA_RUNTIME_FORWARD(libcrypto, int, EVP_DecryptUpdate,
                       (EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl, const unsigned char* in, int inl),
                       (ctx, out, outl, in, inl))
NIMBRA_RUNTIME_FORWARD(libcrypto, int, EVP_DecryptFinal_ex, (EVP_CIPHER_CTX* ctx, unsigned char* outm, int* outl),
                       (ctx, outm, outl))

NIMBRA_RUNTIME_FORWARD(libcrypto, EVP_MAC*, EVP_MAC_fetch, (OSSL_LIB_CTX* libctx, const char* algorithm, const char* properties),
                       (libctx, algorithm, properties))
NIMBRA_RUNTIME_FORWARD(libcrypto, void, EVP_MAC_free, (EVP_MAC* mac), (mac))
NIMBRA_RUNTIME_FORWARD(libcrypto, EVP_MAC_CTX*, EVP_MAC_CTX_new, (EVP_MAC* mac), (mac))
NIMBRA_RUNTIME_FORWARD(libcrypto, void, EVP_MAC_CTX_free, (EVP_MAC_CTX* ctx), (ctx))
NIMBRA_RUNTIME_FORWARD(libcrypto, int, EVP_MAC_init,
                       (EVP_MAC_CTX* ctx, const unsigned char* key, size_t keylen, const OSSL_PARAM params[]),
                       (ctx, key, keylen, params))
NIMBRA_RUNTIME_FORWARD(libcrypto, int, EVP_MAC_update, (EVP_MAC_CTX* ctx, const unsigned char* data, size_t datalen),
                       (ctx, data, datalen))
NIMBRA_RUNTIME_FORWARD(libcrypto, int, EVP_MAC_final, (EVP_MAC_CTX* ctx, unsigned char* out, size_t* outl, size_t outsize),
                       (ctx, out, outl, outsize))

NIMBRA_RUNTIME_FORWARD(libcrypto, EVP_KDF*, EVP_KDF_fetch, (OSSL_LIB_CTX* libctx, const char* algorithm, const char* properties),
                       (libctx, algorithm, properties))
NIMBRA_RUNTIME_FORWARD(libcrypto, void, EVP_KDF_free, (EVP_KDF* kdf), (kdf))
NIMBRA_RUNTIME_FORWARD(libcrypto, EVP_KDF_CTX*, EVP_KDF_CTX_new, (EVP_KDF* kdf), (kdf))
NIMBRA_RUNTIME_FORWARD(libcrypto, void, EVP_KDF_CTX_free, (EVP_KDF_CTX* ctx), (ctx))
NIMBRA_RUNTIME_FORWARD(libcrypto, int, EVP_KDF_derive,
                       (EVP_KDF_CTX* ctx, unsigned char* key, size_t keylen, const OSSL_PARAM params[]),
                       (ctx, key, keylen, params))

NIMBRA_RUNTIME_FORWARD(libcrypto, const EVP_MD*, EVP_sha256, (void), ())
NIMBRA_RUNTIME_FORWARD(libcrypto, int, EVP_Digest,
                       (const void* data, size_t count, unsigned char* md, unsigned int* size, const EVP_MD* type,
                        ENGINE* impl),
                       (data, count, md, size, type, impl))
NIMBRA_RUNTIME_FORWARD(libcrypto, EVP_MD_CTX*, EVP_MD_CTX_new, (void), ())
NIMBRA_RUNTIME_FORWARD(libcrypto, void, EVP_MD_CTX_free, (EVP_MD_CTX* ctx), (ctx))
NIMBRA_RUNTIME_FORWARD(libcrypto, int, EVP_DigestSignInit,
                       (EVP_MD_CTX* ctx, EVP_PKEY_CTX** pctx, const EVP_MD* type, ENGINE* e, EVP_PKEY* pkey),
                       (ctx, pctx, type, e, pkey))
NIMBRA_RUNTIME_FORWARD(libcrypto, int, EVP_DigestSign,
                       (EVP_MD_CTX* ctx, unsigned char* sigret, size_t* siglen, const unsigned char* tbs, size_t tbslen),
                       (ctx, sigret, siglen, tbs, tbslen))
NIMBRA_RUNTIME_FORWARD(libcrypto, int, EVP_DigestVerifyInit,
                       (EVP_MD_CTX* ctx, EVP_PKEY_CTX** pctx, const EVP_MD* type, ENGINE* e, EVP_PKEY* pkey),
                       (ctx, pctx, type, e, pkey))
NIMBRA_RUNTIME_FORWARD(libcrypto, int, EVP_DigestVerify,
                       (EVP_MD_CTX* ctx, const unsigned char* sigret, size_t siglen, const unsigned char* tbs, size_t tbslen),
                       (ctx, sigret, siglen, tbs, tbslen))

NIMBRA_RUNTIME_FORWARD(libcrypto, EVP_PKEY*, EVP_PKEY_new_raw_public_key,
                       (int type, ENGINE* e, const unsigned char* pub, size_t len), (type, e, pub, len))
NIMBRA_RUNTIME_FORWARD(libcrypto, EVP_PKEY*, EVP_PKEY_new_raw_private_key,
                       (int type, ENGINE* e, const unsigned char* priv, size_t len), (type, e, priv, len))
NIMBRA_RUNTIME_FORWARD(libcrypto, int, EVP_PKEY_get_raw_public_key, (const EVP_PKEY* pkey, unsigned char* pub, size_t* len),
                       (pkey, pub, len))
NIMBRA_RUNTIME_FORWARD(libcrypto, void, EVP_PKEY_free, (EVP_PKEY* pkey), (pkey))
NIMBRA_RUNTIME_FORWARD(libcrypto, EVP_PKEY_CTX*, EVP_PKEY_CTX_new, (EVP_PKEY* pkey, ENGINE* e), (pkey, e))
NIMBRA_RUNTIME_FORWARD(libcrypto, EVP_PKEY_CTX*, EVP_PKEY_CTX_new_id, (int id, ENGINE* e), (id, e))
NIMBRA_RUNTIME_FORWARD(libcrypto, void, EVP_PKEY_CTX_free, (EVP_PKEY_CTX* ctx), (ctx))
NIMBRA_RUNTIME_FORWARD(libcrypto, int, EVP_PKEY_keygen_init, (EVP_PKEY_CTX* ctx), (ctx))
NIMBRA_RUNTIME_FORWARD(libcrypto, int, EVP_PKEY_keygen, (EVP_PKEY_CTX* ctx, EVP_PKEY** ppkey), (ctx, ppkey))
NIMBRA_RUNTIME_FORWARD(libcrypto, int, EVP_PKEY_derive_init, (EVP_PKEY_CTX* ctx), (ctx))
NIMBRA_RUNTIME_FORWARD(libcrypto, int, EVP_PKEY_derive_set_peer, (EVP_PKEY_CTX* ctx, EVP_PKEY* peer), (ctx, peer))
NIMBRA_RUNTIME_FORWARD(libcrypto, int, EVP_PKEY_derive, (EVP_PKEY_CTX* ctx, unsigned char* key, size_t* keylen),
                       (ctx, key, keylen))

#pragma GCC visibility pop
