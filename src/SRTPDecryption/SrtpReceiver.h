#pragma once

#include "SRTPDecryption/SrtpCrypto.h"
#include "SRTPDecryption/SrtpError.h"
#include "SRTPDecryption/SrtpReplayWindow.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

namespace orlentis {

// Receives one track protected with AES_CM_128_HMAC_SHA1_80 keyed by an SDES crypto attribute:
// checks replay, authentication, key lifetime and the number of sources, then decrypts.
// Used from one thread only (the session's media queue); it has no lock.
class SrtpReceiver {
public:
    static constexpr std::size_t kMaximumSources = 32;

    // From the value of one "a=crypto:" attribute: tag, suite, one inline key of 30 bytes.
    static std::expected<std::unique_ptr<SrtpReceiver>, SrtpError> make(QStringView cryptoAttribute);

    SrtpReceiver(const SrtpReceiver&) = delete;
    SrtpReceiver& operator=(const SrtpReceiver&) = delete;
    ~SrtpReceiver();

    // Plain RTP: the header unchanged followed by the decrypted payload, tag removed.
    std::expected<QByteArray, SrtpError> unprotectRTP(QByteArrayView packet);
    // Plain RTCP: the first 8 bytes followed by the decrypted rest, index word and tag removed.
    std::expected<QByteArray, SrtpError> unprotectRTCP(QByteArrayView packet);

    // The same without a copy: decrypts inside `packet` and returns the length of the plain packet
    // at its front. On an error the bytes may have been changed and must be dropped.
    std::expected<std::size_t, SrtpError> unprotectRTPInPlace(std::span<std::uint8_t> packet);
    std::expected<std::size_t, SrtpError> unprotectRTCPInPlace(std::span<std::uint8_t> packet);

    std::uint64_t rtpCount() const { return m_rtp.count; }
    std::uint64_t rtcpCount() const { return m_rtcp.count; }
    // Packets refused as forged or replayed; such packets are dropped, they do not end a stream.
    std::uint64_t authenticationFailures() const { return m_authenticationFailures; }
    std::uint64_t replayedPackets() const { return m_replayedPackets; }

private:
    struct Source {
        std::uint32_t ssrc = 0;
        SrtpReplayWindow window;
    };
    // The state of one direction of keys: SRTP or SRTCP.
    struct Context {
        SrtpCrypto::AesCounterMode cipher;
        SrtpCrypto::HmacSha1 mac;
        std::array<std::uint8_t, 14> salt{};
        std::vector<Source> sources; // at most kMaximumSources, reserved up front
        std::uint64_t count = 0;

        bool setKeys(const SrtpCrypto::Keys& keys);
        Source* find(std::uint32_t ssrc);
        bool checkTag(std::span<const std::uint8_t> authenticated, std::uint32_t rolloverCounter,
                      std::span<const std::uint8_t> tag, bool withRolloverCounter);
        bool decrypt(std::uint32_t ssrc, std::uint64_t index, std::uint8_t* bytes, std::size_t size);
        void admit(Source* source, std::uint32_t ssrc, std::uint64_t index);
    };

    SrtpReceiver() = default;
    std::unexpected<SrtpError> fail(SrtpError::Code code);

    Context m_rtp;
    Context m_rtcp;
    std::uint64_t m_authenticationFailures = 0;
    std::uint64_t m_replayedPackets = 0;
};

} // namespace orlentis
