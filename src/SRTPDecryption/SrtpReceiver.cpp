#include "SRTPDecryption/SrtpReceiver.h"

#include <QStringList>
#include <QRegularExpression>

#include <openssl/crypto.h>

namespace orlentis {

namespace {

constexpr std::uint64_t kRtpKeyLifetime = std::uint64_t(1) << 48;
constexpr std::uint64_t kRtcpKeyLifetime = (std::uint64_t(1) << 31) - 1;

std::uint16_t read16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

std::uint32_t read32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

SrtpError error(SrtpError::Code code)
{
    return SrtpError{code};
}

bool isValidTag(QStringView tag)
{
    if (tag.isEmpty() || tag.size() > 9 || tag.front() == u'0')
        return false;
    return std::all_of(tag.begin(), tag.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// RFC 3711 appendix A: the packet index closest to the highest one accepted.
std::expected<std::uint64_t, SrtpError> estimateIndex(std::uint16_t sequence, const SrtpReplayWindow* window)
{
    if (!window || !window->highest)
        return sequence;
    const std::uint64_t highest = *window->highest;
    const std::int64_t lastSequence = static_cast<std::int64_t>(highest & 0xFFFF);
    const std::uint64_t rollover = highest >> 16;
    const std::int64_t s = sequence;
    if (lastSequence < 32768) {
        if (s - lastSequence > 32768) {
            if (rollover == 0)
                return std::unexpected(error(SrtpError::Code::replayedPacket));
            return ((rollover - 1) << 16) | sequence;
        }
    } else if (lastSequence - s > 32768) {
        if (rollover == 0xFFFFFFFFu)
            return std::unexpected(error(SrtpError::Code::keyExhausted));
        return ((rollover + 1) << 16) | sequence;
    }
    return (rollover << 16) | sequence;
}

} // namespace

std::expected<std::unique_ptr<SrtpReceiver>, SrtpError> SrtpReceiver::make(QStringView cryptoAttribute)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    const QStringList fields = cryptoAttribute.toString().split(whiteSpace, Qt::SkipEmptyParts);
    const auto unsupported = std::unexpected(error(SrtpError::Code::unsupportedParameters));
    if (fields.size() != 3 || !isValidTag(fields[0]) || fields[1] != QLatin1String("AES_CM_128_HMAC_SHA1_80")
        || !fields[2].startsWith(QLatin1String("inline:")))
        return unsupported;

    // Strict Base64: a lifetime or MKI ("|") or a second key (";") fails to decode. Qt ignores
    // a stray character after the last full group, so the length is checked too: 30 bytes are
    // exactly 40 characters, without padding.
    const QStringView key = QStringView(fields[2]).mid(7);
    if (key.size() != 40)
        return unsupported;
    auto decoded = QByteArray::fromBase64Encoding(key.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != SrtpCrypto::kMasterKeyAndSaltSize) {
        if (decoded)
            OPENSSL_cleanse(decoded.decoded.data(), decoded.decoded.size());
        return unsupported;
    }
    const std::span<const std::uint8_t> master(reinterpret_cast<const std::uint8_t*>(decoded.decoded.constData()),
                                               decoded.decoded.size());
    auto rtpKeys = SrtpCrypto::deriveKeys(master, 0);
    auto rtcpKeys = SrtpCrypto::deriveKeys(master, 3);
    OPENSSL_cleanse(decoded.decoded.data(), decoded.decoded.size());
    if (!rtpKeys)
        return std::unexpected(rtpKeys.error());
    if (!rtcpKeys)
        return std::unexpected(rtcpKeys.error());

    std::unique_ptr<SrtpReceiver> receiver(new SrtpReceiver);
    if (!receiver->m_rtp.setKeys(*rtpKeys) || !receiver->m_rtcp.setKeys(*rtcpKeys))
        return std::unexpected(error(SrtpError::Code::cryptoFailure));
    return receiver;
}

SrtpReceiver::~SrtpReceiver()
{
    OPENSSL_cleanse(m_rtp.salt.data(), m_rtp.salt.size());
    OPENSSL_cleanse(m_rtcp.salt.data(), m_rtcp.salt.size());
}

bool SrtpReceiver::Context::setKeys(const SrtpCrypto::Keys& keys)
{
    salt = keys.salt;
    sources.reserve(kMaximumSources);
    return cipher.setKey(keys.encryption) && mac.setKey(keys.authentication);
}

SrtpReceiver::Source* SrtpReceiver::Context::find(std::uint32_t ssrc)
{
    for (Source& source : sources)
        if (source.ssrc == ssrc)
            return &source;
    return nullptr;
}

bool SrtpReceiver::Context::checkTag(std::span<const std::uint8_t> authenticated, std::uint32_t rolloverCounter,
                                     std::span<const std::uint8_t> tag, bool withRolloverCounter)
{
    const std::array<std::uint8_t, 4> roc = {
        static_cast<std::uint8_t>(rolloverCounter >> 24), static_cast<std::uint8_t>(rolloverCounter >> 16),
        static_cast<std::uint8_t>(rolloverCounter >> 8), static_cast<std::uint8_t>(rolloverCounter)};
    std::array<std::uint8_t, 20> digest{};
    if (!mac.compute(authenticated, withRolloverCounter ? std::span<const std::uint8_t>(roc) : std::span<const std::uint8_t>(),
                     digest))
        return false;
    return CRYPTO_memcmp(digest.data(), tag.data(), SrtpCrypto::kTagSize) == 0;
}

bool SrtpReceiver::Context::decrypt(std::uint32_t ssrc, std::uint64_t index, std::uint8_t* bytes, std::size_t size)
{
    // RFC 3711 4.1.1: IV = (salt * 2^16) XOR (SSRC * 2^64) XOR (index * 2^16).
    std::array<std::uint8_t, 16> counter{};
    std::copy(salt.begin(), salt.end(), counter.begin());
    for (int i = 0; i < 4; ++i)
        counter[4 + i] ^= static_cast<std::uint8_t>(ssrc >> (24 - 8 * i));
    for (int i = 0; i < 6; ++i)
        counter[8 + i] ^= static_cast<std::uint8_t>(index >> (40 - 8 * i));
    return cipher.apply(counter, bytes, bytes, size);
}

void SrtpReceiver::Context::admit(Source* source, std::uint32_t ssrc, std::uint64_t index)
{
    if (!source) {
        sources.push_back(Source{ssrc, {}}); // within the reserved storage; the caller checked the limit
        source = &sources.back();
    }
    source->window.record(index);
    ++count;
}

std::unexpected<SrtpError> SrtpReceiver::fail(SrtpError::Code code)
{
    if (code == SrtpError::Code::authenticationFailed)
        ++m_authenticationFailures;
    else if (code == SrtpError::Code::replayedPacket)
        ++m_replayedPackets;
    return std::unexpected(error(code));
}

std::expected<std::size_t, SrtpError> SrtpReceiver::unprotectRTPInPlace(std::span<std::uint8_t> packet)
{
    const std::size_t n = packet.size();
    const std::uint8_t* data = packet.data();
    if (n < 22 || (data[0] & 0xC0) != 0x80)
        return std::unexpected(error(SrtpError::Code::invalidPacket));
    const std::size_t authenticatedSize = n - SrtpCrypto::kTagSize;
    std::size_t headerSize = 12 + 4 * std::size_t(data[0] & 0x0F);
    if (authenticatedSize < headerSize)
        return std::unexpected(error(SrtpError::Code::invalidPacket));
    if (data[0] & 0x10) {
        if (authenticatedSize < headerSize + 4)
            return std::unexpected(error(SrtpError::Code::invalidPacket));
        headerSize += 4 + 4 * std::size_t(read16(data + headerSize + 2));
        if (authenticatedSize < headerSize)
            return std::unexpected(error(SrtpError::Code::invalidPacket));
    }

    const std::uint32_t ssrc = read32(data + 8);
    Source* source = m_rtp.find(ssrc);
    const auto index = estimateIndex(read16(data + 2), source ? &source->window : nullptr);
    if (!index)
        return fail(index.error().code);
    if (source && !source->window.accepts(*index))
        return fail(SrtpError::Code::replayedPacket);
    // Authenticate before decrypting: a forged packet costs one HMAC and nothing else.
    if (!m_rtp.checkTag(packet.first(authenticatedSize), static_cast<std::uint32_t>(*index >> 16),
                        packet.subspan(authenticatedSize), true))
        return fail(SrtpError::Code::authenticationFailed);
    if (m_rtp.count >= kRtpKeyLifetime)
        return std::unexpected(error(SrtpError::Code::keyExhausted));
    if (!source && m_rtp.sources.size() >= kMaximumSources)
        return std::unexpected(error(SrtpError::Code::sourceLimit));

    std::uint8_t* payload = packet.data() + headerSize;
    const std::size_t payloadSize = authenticatedSize - headerSize;
    if (!m_rtp.decrypt(ssrc, *index, payload, payloadSize))
        return std::unexpected(error(SrtpError::Code::cryptoFailure));
    if (data[0] & 0x20) {
        const std::size_t padding = payloadSize ? payload[payloadSize - 1] : 0;
        if (padding < 1 || padding > payloadSize)
            return std::unexpected(error(SrtpError::Code::invalidPacket));
    }
    m_rtp.admit(source, ssrc, *index);
    return authenticatedSize;
}

std::expected<std::size_t, SrtpError> SrtpReceiver::unprotectRTCPInPlace(std::span<std::uint8_t> packet)
{
    const std::size_t n = packet.size();
    const std::uint8_t* data = packet.data();
    if (n < 22 || (data[0] & 0xC0) != 0x80)
        return std::unexpected(error(SrtpError::Code::invalidPacket));
    const std::size_t authenticatedSize = n - SrtpCrypto::kTagSize;
    const std::size_t trailer = authenticatedSize - 4;
    const std::uint32_t word = read32(data + trailer);
    const bool encrypted = word & 0x80000000u;
    const std::uint64_t index = word & 0x7FFFFFFFu;
    const std::uint32_t ssrc = read32(data + 4);

    Source* source = m_rtcp.find(ssrc);
    if (source && !source->window.accepts(index))
        return fail(SrtpError::Code::replayedPacket);
    if (!m_rtcp.checkTag(packet.first(authenticatedSize), 0, packet.subspan(authenticatedSize), false))
        return fail(SrtpError::Code::authenticationFailed);
    if (m_rtcp.count > kRtcpKeyLifetime)
        return std::unexpected(error(SrtpError::Code::keyExhausted));
    if (!source && m_rtcp.sources.size() >= kMaximumSources)
        return std::unexpected(error(SrtpError::Code::sourceLimit));
    if (encrypted && !m_rtcp.decrypt(ssrc, index, packet.data() + 8, trailer - 8))
        return std::unexpected(error(SrtpError::Code::cryptoFailure));
    m_rtcp.admit(source, ssrc, index);
    return trailer;
}

std::expected<QByteArray, SrtpError> SrtpReceiver::unprotectRTP(QByteArrayView packet)
{
    QByteArray bytes(packet.data(), packet.size());
    const auto size = unprotectRTPInPlace(
        std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), static_cast<std::size_t>(bytes.size())));
    if (!size)
        return std::unexpected(size.error());
    bytes.truncate(static_cast<qsizetype>(*size));
    return bytes;
}

std::expected<QByteArray, SrtpError> SrtpReceiver::unprotectRTCP(QByteArrayView packet)
{
    QByteArray bytes(packet.data(), packet.size());
    const auto size = unprotectRTCPInPlace(
        std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), static_cast<std::size_t>(bytes.size())));
    if (!size)
        return std::unexpected(size.error());
    bytes.truncate(static_cast<qsizetype>(*size));
    return bytes;
}

} // namespace orlentis
