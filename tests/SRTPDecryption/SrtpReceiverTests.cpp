#include "SRTPDecryption/SrtpReceiver.h"

#include <gtest/gtest.h>
#include <srtp2/srtp.h>

#include <QByteArray>

#include <cstring>
#include <vector>

using namespace orlentis;
using Code = SrtpError::Code;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

std::span<const std::uint8_t> bytesOf(const QByteArray& data)
{
    return {reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<std::size_t>(data.size())};
}

// Master key and salt of RFC 3711 appendix B.3.
const QByteArray kMaster = hex("E1F97A0D3E018BE0D64FA32C06DE4139") + hex("0EC675AD498AFEEBB6960B3AABE6");

QString attribute(const QByteArray& master = kMaster)
{
    return QStringLiteral("1 AES_CM_128_HMAC_SHA1_80 inline:") + QString::fromLatin1(master.toBase64());
}

std::unique_ptr<SrtpReceiver> makeReceiver()
{
    auto receiver = SrtpReceiver::make(attribute());
    EXPECT_TRUE(receiver.has_value());
    return receiver ? std::move(*receiver) : nullptr;
}

struct RtpSpec {
    std::uint16_t sequence = 1;
    std::uint32_t ssrc = 0x1234ABCD;
    int payloadSize = 160;
    int csrcCount = 0;
    int extensionWords = -1; // -1: no extension
    int padding = 0;          // padding bytes, the last one holding the count
};

QByteArray plainRtp(const RtpSpec& spec)
{
    QByteArray packet;
    const bool extension = spec.extensionWords >= 0;
    packet.append(char(0x80 | (spec.padding ? 0x20 : 0) | (extension ? 0x10 : 0) | spec.csrcCount));
    packet.append(char(96));
    packet.append(char(spec.sequence >> 8)).append(char(spec.sequence));
    packet.append(QByteArray::fromHex("0001E240"));
    for (int shift = 24; shift >= 0; shift -= 8)
        packet.append(char(spec.ssrc >> shift));
    for (int i = 0; i < spec.csrcCount; ++i)
        packet.append(QByteArray::fromHex("C5C5C5C5"));
    if (extension) {
        packet.append(QByteArray::fromHex("BEDE")).append(char(0)).append(char(spec.extensionWords));
        packet.append(QByteArray(4 * spec.extensionWords, 'x'));
    }
    for (int i = 0; i < spec.payloadSize; ++i)
        packet.append(char((i * 7 + spec.sequence) & 0xFF));
    if (spec.padding) {
        packet.append(QByteArray(spec.padding - 1, 0));
        packet.append(char(spec.padding));
    }
    return packet;
}

// A sender protecting with libsrtp2, as a camera would.
class LibsrtpSender {
public:
    explicit LibsrtpSender(bool encryptRtcp = true)
    {
        srtp_init();
        srtp_policy_t policy;
        std::memset(&policy, 0, sizeof policy);
        srtp_crypto_policy_set_rtp_default(&policy.rtp);
        srtp_crypto_policy_set_rtcp_default(&policy.rtcp);
        if (!encryptRtcp)
            policy.rtcp.sec_serv = sec_serv_auth;
        policy.ssrc.type = ssrc_any_outbound;
        m_key = kMaster;
        policy.key = reinterpret_cast<unsigned char*>(m_key.data());
        policy.allow_repeat_tx = 1;
        EXPECT_EQ(srtp_create(&m_session, &policy), srtp_err_status_ok);
    }
    ~LibsrtpSender() { srtp_dealloc(m_session); }

    QByteArray protectRtp(const QByteArray& plain)
    {
        QByteArray buffer = plain;
        buffer.resize(plain.size() + SRTP_MAX_TRAILER_LEN);
        int size = static_cast<int>(plain.size());
        EXPECT_EQ(srtp_protect(m_session, buffer.data(), &size), srtp_err_status_ok);
        buffer.resize(size);
        return buffer;
    }
    QByteArray protectRtcp(const QByteArray& plain)
    {
        QByteArray buffer = plain;
        buffer.resize(plain.size() + SRTP_MAX_TRAILER_LEN + 4);
        int size = static_cast<int>(plain.size());
        EXPECT_EQ(srtp_protect_rtcp(m_session, buffer.data(), &size), srtp_err_status_ok);
        buffer.resize(size);
        return buffer;
    }

private:
    QByteArray m_key;
    srtp_t m_session = nullptr;
};

// A sender report followed by an SDES chunk, as cameras send them.
QByteArray plainRtcp()
{
    return hex("80C80006" "1234ABCD" "E5D4C3B2" "80000000" "0001E240" "00000064" "00003E80"
               "81CA0003" "1234ABCD" "01046361" "6D000000");
}

} // namespace

TEST(SrtpCryptoTests, derivesTheSessionKeysOfTheReferenceVectors)
{
    const auto keys = SrtpCrypto::deriveKeys(bytesOf(kMaster), 0);
    ASSERT_TRUE(keys);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(keys->encryption.data()), 16),
              hex("C61E7A93744F39EE10734AFE3FF7A087"));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(keys->salt.data()), 14), hex("30CBBC08863D8C85D49DB34A9AE1"));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(keys->authentication.data()), 20),
              hex("CEBE321F6FF7716B6FD4AB49AF256A156D38BAA4"));
    EXPECT_EQ(SrtpCrypto::deriveKeys(bytesOf(kMaster.left(29)), 0).error().code, Code::unsupportedParameters);
}

TEST(SrtpReceiverTests, acceptsOnlyOneInlineKeyOfTheOneSuite)
{
    const QString key = QString::fromLatin1(kMaster.toBase64());
    const struct {
        QString text;
        bool accepted;
    } cases[] = {
        {QStringLiteral("1 AES_CM_128_HMAC_SHA1_80 inline:") + key, true},
        {QStringLiteral("  123456789\tAES_CM_128_HMAC_SHA1_80   inline:") + key + QStringLiteral(" \n"), true},
        {QStringLiteral("1 AES_CM_128_HMAC_SHA1_80 inline:") + key + QStringLiteral("|2^20"), false},
        {QStringLiteral("1 AES_CM_128_HMAC_SHA1_80 inline:") + key + QStringLiteral("|1:4"), false},
        {QStringLiteral("1 AES_CM_128_HMAC_SHA1_80 inline:") + key + QStringLiteral(";inline:") + key, false},
        {QStringLiteral("1 AES_CM_128_HMAC_SHA1_80 inline:") + key + QStringLiteral(" KDR=1"), false},
        {QStringLiteral("1 AES_CM_128_HMAC_SHA1_32 inline:") + key, false},
        {QStringLiteral("1 aes_cm_128_hmac_sha1_80 inline:") + key, false},
        {QStringLiteral("0 AES_CM_128_HMAC_SHA1_80 inline:") + key, false},
        {QStringLiteral("1234567890 AES_CM_128_HMAC_SHA1_80 inline:") + key, false},
        {QStringLiteral("1a AES_CM_128_HMAC_SHA1_80 inline:") + key, false},
        {QStringLiteral("1 AES_CM_128_HMAC_SHA1_80 INLINE:") + key, false},
        {QStringLiteral("1 AES_CM_128_HMAC_SHA1_80 inline:") + QString::fromLatin1(kMaster.left(16).toBase64()), false},
        {QStringLiteral("1 AES_CM_128_HMAC_SHA1_80 inline:") + key.left(39) + QStringLiteral("*"), false},
        {QStringLiteral("1 AES_CM_128_HMAC_SHA1_80 inline:") + key + QStringLiteral("A"), false},
        {QStringLiteral("1 AES_CM_128_HMAC_SHA1_80"), false},
        {QString(), false},
    };
    for (const auto& c : cases) {
        const auto receiver = SrtpReceiver::make(c.text);
        EXPECT_EQ(receiver.has_value(), c.accepted) << c.text.toStdString();
        if (!receiver) {
            EXPECT_EQ(receiver.error().code, Code::unsupportedParameters) << c.text.toStdString();
        }
    }
}

TEST(SrtpReceiverTests, opensWhatLibsrtpProtectsByteForByte)
{
    const RtpSpec specs[] = {
        {.sequence = 1},
        {.sequence = 2, .payloadSize = 1},
        {.sequence = 3, .payloadSize = 0},
        {.sequence = 4, .payloadSize = 1300},
        {.sequence = 5, .csrcCount = 15},
        {.sequence = 6, .extensionWords = 0},
        {.sequence = 7, .extensionWords = 3},
        {.sequence = 8, .payloadSize = 10, .padding = 4},
        {.sequence = 9, .ssrc = 0xCAFEF00D},
    };
    LibsrtpSender sender;
    auto receiver = makeReceiver();
    for (const auto& spec : specs) {
        const QByteArray plain = plainRtp(spec);
        const auto opened = receiver->unprotectRTP(sender.protectRtp(plain));
        ASSERT_TRUE(opened) << spec.sequence << ": " << opened.error().localizedDescription().toStdString();
        EXPECT_EQ(*opened, plain) << spec.sequence;
    }
    EXPECT_EQ(receiver->rtpCount(), std::size(specs));
}

TEST(SrtpReceiverTests, followsTheRolloverCounterAcrossSequenceWraps)
{
    LibsrtpSender sender;
    auto receiver = makeReceiver();
    // Two wraps: the rollover counter enters the tag, so a wrong index fails authentication.
    for (std::uint32_t i = 0; i < 2 * 65536 + 100; i += 97) {
        const QByteArray plain = plainRtp({.sequence = static_cast<std::uint16_t>(65535 + i), .payloadSize = 40});
        const auto opened = receiver->unprotectRTP(sender.protectRtp(plain));
        ASSERT_TRUE(opened) << i << ": " << opened.error().localizedDescription().toStdString();
        ASSERT_EQ(*opened, plain);
    }
    EXPECT_EQ(receiver->authenticationFailures(), 0u);
}

TEST(SrtpReceiverTests, opensSrtcpWithAndWithoutEncryption)
{
    for (const bool encrypt : {true, false}) {
        LibsrtpSender sender(encrypt);
        auto receiver = makeReceiver();
        for (int i = 0; i < 3; ++i) {
            const QByteArray protectedPacket = sender.protectRtcp(plainRtcp());
            EXPECT_EQ(protectedPacket.at(protectedPacket.size() - 14) & 0x80, encrypt ? 0x80 : 0);
            if (!encrypt) {
                EXPECT_EQ(protectedPacket.left(plainRtcp().size()), plainRtcp());
            }
            const auto opened = receiver->unprotectRTCP(protectedPacket);
            ASSERT_TRUE(opened) << opened.error().localizedDescription().toStdString();
            EXPECT_EQ(*opened, plainRtcp());
            EXPECT_EQ(receiver->unprotectRTCP(protectedPacket).error().code, Code::replayedPacket);
        }
        EXPECT_EQ(receiver->rtcpCount(), 3u);
    }
}

TEST(SrtpReceiverTests, dropsTamperedPacketsWithoutLosingTheGenuineOnes)
{
    LibsrtpSender sender;
    auto receiver = makeReceiver();
    const QByteArray plain = plainRtp({.sequence = 10});
    const QByteArray genuine = sender.protectRtp(plain);
    for (const qsizetype offset : {qsizetype(1), qsizetype(3), qsizetype(20), genuine.size() - 11, genuine.size() - 1}) {
        QByteArray tampered = genuine;
        tampered[offset] = char(tampered[offset] ^ 0x01);
        const auto result = receiver->unprotectRTP(tampered);
        ASSERT_FALSE(result);
        // A changed sequence number can look like an old rollover: either way the packet is refused.
        EXPECT_TRUE(result.error().code == Code::authenticationFailed || result.error().code == Code::replayedPacket);
    }
    EXPECT_GE(receiver->authenticationFailures(), 4u);
    EXPECT_EQ(receiver->rtpCount(), 0u);
    EXPECT_EQ(receiver->unprotectRTP(genuine).value(), plain);

    QByteArray tamperedRtcp = sender.protectRtcp(plainRtcp());
    tamperedRtcp[9] = char(tamperedRtcp[9] ^ 0x80);
    EXPECT_EQ(receiver->unprotectRTCP(tamperedRtcp).error().code, Code::authenticationFailed);
}

TEST(SrtpReceiverTests, refusesReplayedAndExpiredPackets)
{
    LibsrtpSender sender;
    auto receiver = makeReceiver();
    std::vector<QByteArray> packets;
    for (int sequence = 1000; sequence <= 1100; ++sequence)
        packets.push_back(sender.protectRtp(plainRtp({.sequence = static_cast<std::uint16_t>(sequence), .payloadSize = 8})));
    auto packet = [&](int sequence) { return packets[static_cast<std::size_t>(sequence - 1000)]; };

    ASSERT_TRUE(receiver->unprotectRTP(packet(1000)));
    ASSERT_TRUE(receiver->unprotectRTP(packet(1100)));
    EXPECT_EQ(receiver->unprotectRTP(packet(1100)).error().code, Code::replayedPacket);
    EXPECT_EQ(receiver->unprotectRTP(packet(1000)).error().code, Code::replayedPacket);
    EXPECT_EQ(receiver->unprotectRTP(packet(1036)).error().code, Code::replayedPacket); // 64 below
    EXPECT_TRUE(receiver->unprotectRTP(packet(1037)));                                 // 63 below, unseen
    EXPECT_EQ(receiver->unprotectRTP(packet(1037)).error().code, Code::replayedPacket);
    EXPECT_TRUE(receiver->unprotectRTP(packet(1099)));
    EXPECT_EQ(receiver->replayedPackets(), 4u);
    EXPECT_EQ(receiver->rtpCount(), 4u);

    // A tampered copy of a replayed packet is reported as replayed: replay is checked first.
    QByteArray tampered = packet(1100);
    tampered[tampered.size() - 1] = char(tampered[tampered.size() - 1] ^ 0xFF);
    EXPECT_EQ(receiver->unprotectRTP(tampered).error().code, Code::replayedPacket);
}

TEST(SrtpReceiverTests, refusesAPacketFromBeforeTheFirstRollover)
{
    LibsrtpSender sender;
    auto receiver = makeReceiver();
    const QByteArray first = sender.protectRtp(plainRtp({.sequence = 100}));
    const QByteArray far = sender.protectRtp(plainRtp({.sequence = 40000}));
    ASSERT_TRUE(receiver->unprotectRTP(first));
    // Sequence 40000 after 100 would need rollover counter -1.
    EXPECT_EQ(receiver->unprotectRTP(far).error().code, Code::replayedPacket);
}

TEST(SrtpReceiverTests, limitsTheNumberOfSources)
{
    LibsrtpSender sender;
    auto receiver = makeReceiver();
    for (std::uint32_t ssrc = 1; ssrc <= 32; ++ssrc)
        ASSERT_TRUE(receiver->unprotectRTP(sender.protectRtp(plainRtp({.sequence = 1, .ssrc = ssrc}))));
    EXPECT_EQ(receiver->unprotectRTP(sender.protectRtp(plainRtp({.sequence = 1, .ssrc = 33}))).error().code,
              Code::sourceLimit);
    EXPECT_TRUE(receiver->unprotectRTP(sender.protectRtp(plainRtp({.sequence = 2, .ssrc = 7}))));
}

TEST(SrtpReceiverTests, refusesMalformedPackets)
{
    LibsrtpSender sender;
    auto receiver = makeReceiver();
    EXPECT_EQ(receiver->unprotectRTP(QByteArray(21, char(0x80))).error().code, Code::invalidPacket);
    EXPECT_EQ(receiver->unprotectRTP(QByteArray(40, char(0x40))).error().code, Code::invalidPacket);
    // Fifteen CSRCs need 72 header bytes before the tag.
    QByteArray noRoom = hex("8F60000100000001") + hex("00000001") + QByteArray(59, 0) + QByteArray(10, 0);
    EXPECT_EQ(receiver->unprotectRTP(noRoom).error().code, Code::invalidPacket);
    // An extension that claims more words than the packet holds.
    QByteArray longExtension = hex("9060000100000001") + hex("00000001") + hex("BEDE0010") + QByteArray(20, 0);
    EXPECT_EQ(receiver->unprotectRTP(longExtension).error().code, Code::invalidPacket);
    EXPECT_EQ(receiver->unprotectRTCP(QByteArray(21, char(0x80))).error().code, Code::invalidPacket);

    // Padding announced, but the last decrypted byte counts zero padding bytes.
    QByteArray zeroPadding = plainRtp({.sequence = 5, .payloadSize = 10});
    zeroPadding[0] = char(zeroPadding[0] | 0x20);
    zeroPadding[zeroPadding.size() - 1] = 0;
    EXPECT_EQ(receiver->unprotectRTP(sender.protectRtp(zeroPadding)).error().code, Code::invalidPacket);
    EXPECT_EQ(receiver->rtpCount(), 0u);
}
