// SRTP unprotect throughput for 1200-byte packets: the receiver against libsrtp2 and against the
// bare OpenSSL work per packet (HMAC-SHA1 over the packet, AES-128-CTR over the payload).
#include "RatioReporter.h"

#include "SRTPDecryption/SrtpReceiver.h"

#include <QByteArray>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <srtp2/srtp.h>

#include <cstring>
#include <vector>

using namespace orlentis;

namespace {

constexpr int kPacketSize = 1200;
constexpr int kBatch = 1024; // packets per iteration; each iteration starts a fresh receiver (replay)

const QByteArray kMaster = QByteArray::fromHex("E1F97A0D3E018BE0D64FA32C06DE4139" "0EC675AD498AFEEBB6960B3AABE6");

srtp_policy_t policyFor(srtp_ssrc_type_t type, QByteArray& key)
{
    srtp_policy_t policy;
    std::memset(&policy, 0, sizeof policy);
    srtp_crypto_policy_set_rtp_default(&policy.rtp);
    srtp_crypto_policy_set_rtcp_default(&policy.rtcp);
    policy.ssrc.type = type;
    policy.key = reinterpret_cast<unsigned char*>(key.data());
    policy.window_size = 1024;
    return policy;
}

// kBatch protected packets of kPacketSize bytes, tag included.
const std::vector<QByteArray>& protectedPackets()
{
    static const std::vector<QByteArray> packets = [] {
        srtp_init();
        QByteArray key = kMaster;
        srtp_policy_t policy = policyFor(ssrc_any_outbound, key);
        srtp_t session = nullptr;
        srtp_create(&session, &policy);
        std::vector<QByteArray> out;
        for (int i = 0; i < kBatch; ++i) {
            QByteArray packet(kPacketSize - 10 + SRTP_MAX_TRAILER_LEN, char(0x33));
            packet[0] = char(0x80);
            packet[1] = char(96);
            packet[2] = char(i >> 8);
            packet[3] = char(i);
            packet[8] = 0x42;
            int size = kPacketSize - 10;
            srtp_protect(session, packet.data(), &size);
            packet.resize(size);
            out.push_back(packet);
        }
        srtp_dealloc(session);
        return out;
    }();
    return packets;
}

void finish(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetBytesProcessed(state.iterations() * kBatch * kPacketSize);
}

void SrtpReceiverUnprotect(benchmark::State& state)
{
    const auto& packets = protectedPackets();
    std::vector<QByteArray> work = packets;
    std::int64_t accepted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto receiver = std::move(*SrtpReceiver::make(QStringLiteral("1 AES_CM_128_HMAC_SHA1_80 inline:")
                                                      + QString::fromLatin1(kMaster.toBase64())));
        for (std::size_t i = 0; i < work.size(); ++i)
            std::memcpy(work[i].data(), packets[i].constData(), std::size_t(packets[i].size()));
        state.ResumeTiming();
        for (QByteArray& packet : work)
            accepted += receiver
                            ->unprotectRTPInPlace(std::span(reinterpret_cast<std::uint8_t*>(packet.data()),
                                                            std::size_t(packet.size())))
                            .has_value();
    }
    if (accepted != state.iterations() * kBatch)
        state.SkipWithError("packets were refused");
    finish(state);
}

void Libsrtp2Unprotect(benchmark::State& state)
{
    const auto& packets = protectedPackets();
    std::vector<QByteArray> work = packets;
    std::int64_t accepted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QByteArray key = kMaster;
        srtp_policy_t policy = policyFor(ssrc_any_inbound, key);
        srtp_t session = nullptr;
        srtp_create(&session, &policy);
        for (std::size_t i = 0; i < work.size(); ++i)
            std::memcpy(work[i].data(), packets[i].constData(), std::size_t(packets[i].size()));
        state.ResumeTiming();
        for (QByteArray& packet : work) {
            int size = int(packet.size());
            accepted += srtp_unprotect(session, packet.data(), &size) == srtp_err_status_ok;
        }
        state.PauseTiming();
        srtp_dealloc(session);
        state.ResumeTiming();
    }
    if (accepted != state.iterations() * kBatch)
        state.SkipWithError("packets were refused");
    finish(state);
}

// The cryptographic work alone, with contexts prepared once: HMAC-SHA1 over the authenticated part
// and the rollover counter, AES-128-CTR over the payload.
void RawOpenSslUnprotect(benchmark::State& state)
{
    const auto& packets = protectedPackets();
    std::vector<QByteArray> work = packets;
    const unsigned char key[16] = {1};
    const unsigned char macKey[20] = {2};
    EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(cipher, EVP_aes_128_ctr(), nullptr, key, nullptr);
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* hmac = EVP_MAC_CTX_new(mac);
    char digestName[] = "SHA1";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
                                 OSSL_PARAM_construct_end()};
    EVP_MAC_init(hmac, macKey, sizeof macKey, params);
    unsigned char digest[20];
    unsigned char iv[16] = {};
    const unsigned char roc[4] = {};
    for (auto _ : state) {
        for (QByteArray& packet : work) {
            auto* bytes = reinterpret_cast<unsigned char*>(packet.data());
            const std::size_t authenticated = std::size_t(packet.size()) - 10;
            std::size_t written = 0;
            EVP_MAC_init(hmac, nullptr, 0, nullptr);
            EVP_MAC_update(hmac, bytes, authenticated);
            EVP_MAC_update(hmac, roc, sizeof roc);
            EVP_MAC_final(hmac, digest, &written, sizeof digest);
            benchmark::DoNotOptimize(CRYPTO_memcmp(digest, bytes + authenticated, 10));
            iv[13] = bytes[3];
            int out = 0;
            EVP_EncryptInit_ex(cipher, nullptr, nullptr, nullptr, iv);
            EVP_EncryptUpdate(cipher, bytes + 12, &out, bytes + 12, int(authenticated - 12));
        }
    }
    EVP_MAC_CTX_free(hmac);
    EVP_MAC_free(mac);
    EVP_CIPHER_CTX_free(cipher);
    finish(state);
}

} // namespace

BENCHMARK(SrtpReceiverUnprotect);
BENCHMARK(Libsrtp2Unprotect);
BENCHMARK(RawOpenSslUnprotect);

int main(int argc, char** argv)
{
    return runWithRatios(argc, argv,
                         {{"SrtpReceiverUnprotect", "RawOpenSslUnprotect"},
                          {"SrtpReceiverUnprotect", "Libsrtp2Unprotect"},
                          {"Libsrtp2Unprotect", "RawOpenSslUnprotect"}});
}
