#include "RTPDepacketizing/RtpNalUnitAssembler.h"

#include "RTPDepacketizing/RtpBytes.h"

#include <algorithm>

namespace orlentis {

namespace {

constexpr qsizetype kPrefixSize = 4;
constexpr qsizetype kMinimumReserve = 4096;

void writeLength(char* at, std::uint32_t length)
{
    at[0] = static_cast<char>(length >> 24);
    at[1] = static_cast<char>(length >> 16);
    at[2] = static_cast<char>(length >> 8);
    at[3] = static_cast<char>(length);
}

} // namespace

RtpNalUnitAssembler::RtpNalUnitAssembler(LiveVideoCodec codec)
    : m_codec(codec)
    , m_clock(nimbra::MonotonicClock::system())
{
}

bool RtpNalUnitAssembler::replaceParameterSet(QByteArray& slot, QByteArrayView unit)
{
    if (QByteArrayView(slot) == unit)
        return false;
    slot = unit.toByteArray();
    return true;
}

void RtpNalUnitAssembler::forEachAggregatedUnit(QByteArrayView payload, qsizetype offset,
                                                const std::function<void(QByteArrayView)>& add)
{
    const std::uint8_t* bytes = rtp::bytes(payload);
    while (payload.size() - offset >= 2) {
        const qsizetype size = rtp::read16(bytes + offset);
        offset += 2;
        if (payload.size() - offset < size)
            break;
        add(payload.sliced(offset, size));
        offset += size;
    }
}

std::optional<LiveVideoFrame> RtpNalUnitAssembler::finishOnNewTimestamp(std::uint32_t timestamp, std::int64_t clockRate)
{
    if (!m_pendingTimestamp || *m_pendingTimestamp == timestamp)
        return std::nullopt;
    std::optional<LiveVideoFrame> frame = finish(clockRate);
    discardPending();
    return frame;
}

std::optional<RtpVideoIngestResult> RtpNalUnitAssembler::ingestResult(std::optional<LiveVideoFrame> frame,
                                                                      const RtpPacket& packet, std::int64_t clockRate,
                                                                      const std::optional<LiveVideoFormat>& format)
{
    if (!frame && packet.marker)
        frame = finish(clockRate);
    if (!format)
        return std::nullopt;
    return RtpVideoIngestResult{&*format, std::move(frame)};
}

bool RtpNalUnitAssembler::fits(qsizetype unitSize) const
{
    const qsizetype pendingBytes = m_unitsEnd - kPrefixSize * m_unitCount;
    return m_unitCount < kMaximumUnits && pendingBytes + unitSize <= kMaximumBytes;
}

void RtpNalUnitAssembler::takeTimestamp(std::uint32_t timestamp)
{
    if (!m_pendingTimestamp)
        m_pendingTimestamp = timestamp;
}

void RtpNalUnitAssembler::discardPending()
{
    m_buffer.truncate(0); // keeps the storage
    m_unitsEnd = 0;
    m_fragmentStart = -1;
    m_unitCount = 0;
    m_isKeyFrame = false;
    m_pendingTimestamp.reset();
}

void RtpNalUnitAssembler::addUnit(QByteArrayView unit, std::uint32_t timestamp, bool isKeyFrame)
{
    if (unit.isEmpty())
        return;
    dropFragment();
    takeTimestamp(timestamp);
    m_isKeyFrame = m_isKeyFrame || isKeyFrame;
    if (!fits(unit.size())) {
        discardPending();
        return;
    }
    if (m_buffer.capacity() == 0)
        m_buffer.reserve(std::max(kMinimumReserve, m_typicalSize + m_typicalSize / 4));
    const qsizetype at = m_buffer.size();
    m_buffer.resize(at + kPrefixSize);
    writeLength(m_buffer.data() + at, static_cast<std::uint32_t>(unit.size()));
    m_buffer.append(unit);
    m_unitsEnd = m_buffer.size();
    ++m_unitCount;
}

void RtpNalUnitAssembler::startFragment(QByteArrayView header, QByteArrayView fragment, std::uint32_t timestamp,
                                        bool isKeyFrame)
{
    dropFragment();
    takeTimestamp(timestamp);
    m_isKeyFrame = m_isKeyFrame || isKeyFrame;
    if (m_buffer.capacity() == 0)
        m_buffer.reserve(std::max(kMinimumReserve, m_typicalSize + m_typicalSize / 4));
    m_fragmentStart = m_buffer.size();
    m_buffer.resize(m_fragmentStart + kPrefixSize);
    m_buffer.append(header);
    continueFragment(fragment);
}

void RtpNalUnitAssembler::continueFragment(QByteArrayView fragment)
{
    if (!isRebuildingFragment())
        return;
    if (m_buffer.size() - m_fragmentStart - kPrefixSize + fragment.size() > kMaximumBytes) {
        dropFragment();
        return;
    }
    m_buffer.append(fragment);
}

QByteArrayView RtpNalUnitAssembler::endFragment()
{
    if (!isRebuildingFragment())
        return {};
    const qsizetype unitStart = m_fragmentStart + kPrefixSize;
    const qsizetype unitSize = m_buffer.size() - unitStart;
    if (!fits(unitSize)) {
        discardPending();
        return {};
    }
    writeLength(m_buffer.data() + m_fragmentStart, static_cast<std::uint32_t>(unitSize));
    m_unitsEnd = m_buffer.size();
    m_fragmentStart = -1;
    ++m_unitCount;
    return QByteArrayView(m_buffer).sliced(unitStart, unitSize);
}

void RtpNalUnitAssembler::dropFragment()
{
    if (!isRebuildingFragment())
        return;
    m_buffer.truncate(m_unitsEnd);
    m_fragmentStart = -1;
}

std::optional<LiveVideoFrame> RtpNalUnitAssembler::finish(std::int64_t clockRate)
{
    if (m_unitCount == 0 || !m_pendingTimestamp)
        return std::nullopt;
    dropFragment();
    if (!m_firstTimestamp)
        m_firstTimestamp = m_pendingTimestamp;

    LiveVideoFrame frame;
    frame.codec = m_codec;
    frame.accessUnit = std::move(m_buffer);
    frame.presentationTime = {static_cast<std::int64_t>(std::uint32_t(*m_pendingTimestamp - *m_firstTimestamp)),
                              static_cast<std::int32_t>(clockRate)};
    frame.isKeyFrame = m_isKeyFrame;
    frame.receivedAt = m_clock->now();
    frame.rtpTimestamp = m_pendingTimestamp;

    m_typicalSize = m_typicalSize == 0 ? frame.accessUnit.size() : (7 * m_typicalSize + frame.accessUnit.size()) / 8;
    m_buffer = QByteArray();
    discardPending();
    return frame;
}

} // namespace orlentis
