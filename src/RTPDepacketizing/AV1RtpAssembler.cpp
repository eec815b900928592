#include "RTPDepacketizing/AV1RtpAssembler.h"

#include "RTPDepacketizing/RtpBytes.h"

#include <array>

namespace orlentis {

namespace {

// An OBU header and where its payload lies inside an element; the size field is optional.
struct ObuView {
    std::uint8_t header = 0;
    std::optional<std::uint8_t> extension;
    QByteArrayView payload;

    std::uint8_t type() const { return (header >> 3) & 0x0F; }
};

std::optional<ObuView> parseElement(QByteArrayView element)
{
    if (element.isEmpty())
        return std::nullopt;
    ObuView obu;
    obu.header = static_cast<std::uint8_t>(element[0]);
    if (obu.header & 0x80) // forbidden bit
        return std::nullopt;
    qsizetype position = 1;
    if (obu.header & 0x04) {
        if (element.size() < 2)
            return std::nullopt;
        obu.extension = static_cast<std::uint8_t>(element[1]);
        position = 2;
    }
    if (obu.header & 0x02) {
        const auto size = AV1Leb128::decode(element, static_cast<std::size_t>(position));
        if (!size)
            return std::nullopt;
        position += static_cast<qsizetype>(size->length);
        if (element.size() - position < static_cast<qsizetype>(size->value))
            return std::nullopt;
        obu.payload = element.sliced(position, size->value);
    } else {
        obu.payload = element.sliced(position);
    }
    return obu;
}

// Appends the OBU in low-overhead form: header with the size flag set, extension, LEB128 size, payload.
void appendLowOverhead(QByteArray& out, const ObuView& obu)
{
    out.append(static_cast<char>(obu.header | 0x02));
    if (obu.extension)
        out.append(static_cast<char>(*obu.extension));
    std::array<char, 8> size{};
    std::size_t length = 0;
    auto value = static_cast<std::uint64_t>(obu.payload.size());
    do {
        size[length++] = static_cast<char>((value & 0x7F) | (value > 0x7F ? 0x80 : 0));
        value >>= 7;
    } while (value != 0);
    out.append(size.data(), static_cast<qsizetype>(length));
    out.append(obu.payload);
}

qsizetype lowOverheadSize(const ObuView& obu)
{
    qsizetype sizeBytes = 1;
    for (auto value = static_cast<std::uint64_t>(obu.payload.size()); value > 0x7F; value >>= 7)
        ++sizeBytes;
    return 1 + (obu.extension ? 1 : 0) + sizeBytes + obu.payload.size();
}

} // namespace

AV1RtpAssembler::AV1RtpAssembler(const std::vector<QByteArray>& parameterSets)
    : m_clock(nimbra::MonotonicClock::system())
{
    for (const QByteArray& element : parameterSets) {
        const auto obu = parseElement(element);
        if (!obu || obu->type() != static_cast<std::uint8_t>(AV1ObuType::sequenceHeader))
            continue;
        QByteArray lowOverhead;
        appendLowOverhead(lowOverhead, *obu);
        keepSequenceHeader(obu->payload, lowOverhead);
    }
}

bool AV1RtpAssembler::keepSequenceHeader(QByteArrayView payload, QByteArrayView lowOverheadObu)
{
    if (m_sequenceHeader && QByteArrayView(m_sequenceHeaderObu) == lowOverheadObu)
        return true;
    const auto header = AV1SequenceHeader::fromPayload(payload);
    if (!header)
        return false;
    m_sequenceHeader = header;
    m_sequenceHeaderObu = lowOverheadObu.toByteArray();
    m_format = LiveVideoFormat{LiveVideoCodec::av1,
                               {m_sequenceHeaderObu},
                               LiveVideoDimensions{static_cast<double>(header->maxWidth), static_cast<double>(header->maxHeight)},
                               90000};
    return true;
}

void AV1RtpAssembler::discardPending()
{
    m_buffer.truncate(0);
    m_obuCount = 0;
    m_hasFrame = false;
    m_isKeyFrame = false;
    m_startsWithSequenceHeader = false;
    m_pendingTimestamp.reset();
}

void AV1RtpAssembler::dropFragment()
{
    m_fragment.truncate(0); // keeps the storage
    m_hasFragment = false;
}

void AV1RtpAssembler::addObu(QByteArrayView element, std::uint32_t timestamp)
{
    const auto obu = parseElement(element);
    if (!obu)
        return;
    const bool damaged = m_damagedTimestamp && *m_damagedTimestamp == timestamp;
    switch (av1ObuTypeFromRaw(obu->type()).value_or(AV1ObuType::padding)) {
    case AV1ObuType::sequenceHeader: {
        QByteArray lowOverhead;
        lowOverhead.reserve(lowOverheadSize(*obu));
        appendLowOverhead(lowOverhead, *obu);
        // Kept even inside a damaged temporal unit: later ones need it.
        if (!keepSequenceHeader(obu->payload, lowOverhead) || damaged)
            return;
        if (m_obuCount == 0)
            m_startsWithSequenceHeader = true;
        break;
    }
    case AV1ObuType::frameHeader:
    case AV1ObuType::frame:
        if (damaged)
            return;
        m_hasFrame = true;
        if (m_sequenceHeader) {
            // The shown-key-frame test reads only the first header bits: it borrows them instead
            // of copying (and allocating) per frame OBU.
            const AV1Obu head{obu->type(), obu->extension,
                              QByteArray::fromRawData(obu->payload.data(), std::min<qsizetype>(obu->payload.size(), 16))};
            if (AV1FrameHeader::isShownKeyFrame(head, *m_sequenceHeader))
                m_isKeyFrame = true;
        }
        break;
    case AV1ObuType::tileGroup:
        if (damaged)
            return;
        m_hasFrame = true;
        break;
    case AV1ObuType::metadata:
    case AV1ObuType::redundantFrameHeader:
        if (damaged)
            return;
        break;
    default: // temporal delimiters, tile lists, padding and reserved types never enter a temporal unit
        return;
    }

    if (!m_pendingTimestamp)
        m_pendingTimestamp = timestamp;
    const qsizetype size = lowOverheadSize(*obu);
    if (m_obuCount >= kMaximumObus || m_buffer.size() + size > kMaximumBytes) {
        discardPending();
        return;
    }
    appendLowOverhead(m_buffer, *obu);
    ++m_obuCount;
}

std::optional<LiveVideoFrame> AV1RtpAssembler::finish(std::int64_t clockRate)
{
    if (!m_hasFrame || !m_pendingTimestamp || m_sequenceHeaderObu.isEmpty()) {
        discardPending();
        return std::nullopt;
    }
    if (!m_firstTimestamp)
        m_firstTimestamp = m_pendingTimestamp;

    LiveVideoFrame frame;
    frame.codec = LiveVideoCodec::av1;
    if (m_isKeyFrame && !m_startsWithSequenceHeader) {
        frame.accessUnit.reserve(m_sequenceHeaderObu.size() + m_buffer.size());
        frame.accessUnit.append(m_sequenceHeaderObu).append(m_buffer);
        m_buffer.truncate(0);
    } else {
        frame.accessUnit = std::move(m_buffer);
        m_buffer = QByteArray();
        m_buffer.reserve(frame.accessUnit.size());
    }
    frame.presentationTime = {static_cast<std::int64_t>(std::uint32_t(*m_pendingTimestamp - *m_firstTimestamp)),
                              static_cast<std::int32_t>(clockRate)};
    frame.isKeyFrame = m_isKeyFrame;
    frame.receivedAt = m_clock->now();
    frame.rtpTimestamp = m_pendingTimestamp;
    discardPending();
    return frame;
}

std::optional<RtpVideoIngestResult> AV1RtpAssembler::ingest(const RtpPacket& packet, std::int64_t clockRate)
{
    // Loss, a repeat or reordering: the temporal unit in progress can no longer be trusted.
    if (m_lastSequenceNumber && packet.sequenceNumber != std::uint16_t(*m_lastSequenceNumber + 1)) {
        dropFragment();
        discardPending();
        m_damagedTimestamp = packet.timestamp;
    }
    m_lastSequenceNumber = packet.sequenceNumber;

    std::optional<LiveVideoFrame> boundaryFrame;
    if (m_pendingTimestamp && *m_pendingTimestamp != packet.timestamp) {
        boundaryFrame = finish(clockRate);
        dropFragment();
    }
    if (m_damagedTimestamp && *m_damagedTimestamp != packet.timestamp)
        m_damagedTimestamp.reset();

    const QByteArrayView payload = packet.payload;
    if (!payload.isEmpty()) {
        const auto aggregation = static_cast<std::uint8_t>(payload[0]);
        const bool continuesFragment = aggregation & 0x80;      // Z
        const bool lastContinues = aggregation & 0x40;          // Y
        const int elementCount = (aggregation >> 4) & 0x03;     // W, 0: every element has a length
        const auto size = static_cast<std::size_t>(payload.size());
        // The element at `position`, or none when the split ends there (a length that cannot be
        // read or runs past the payload ends it too, keeping the elements before).
        const auto readElement = [&](std::size_t& position, int index) -> std::optional<QByteArrayView> {
            if (elementCount != 0 && index >= elementCount)
                return std::nullopt;
            if (elementCount != 0 && index == elementCount - 1) {
                const QByteArrayView rest = payload.sliced(static_cast<qsizetype>(position));
                position = size;
                return rest;
            }
            const auto length = AV1Leb128::decode(payload, position);
            if (!length || size - position - length->length < length->value)
                return std::nullopt;
            position += length->length;
            const QByteArrayView element = payload.sliced(static_cast<qsizetype>(position), length->value);
            position += length->value;
            return element;
        };
        std::size_t position = 1;
        std::optional<QByteArrayView> element = readElement(position, 0);
        for (int index = 0; element; ++index) {
            // Y applies to the last element the split yields, so look one ahead.
            const std::optional<QByteArrayView> following = readElement(position, index + 1);
            const bool isLast = !following;

            // Whole elements go straight into the temporal unit; only elements split across
            // packets are gathered first.
            if (index == 0 && continuesFragment) {
                if (m_hasFragment) {
                    m_fragment.append(*element);
                    if (!(isLast && lastContinues)) {
                        addObu(m_fragment, packet.timestamp);
                        dropFragment();
                    } else if (m_fragment.size() > kMaximumBytes) {
                        dropFragment();
                    }
                }
            } else {
                dropFragment();
                if (isLast && lastContinues) {
                    m_fragment.append(*element);
                    m_hasFragment = true;
                } else {
                    addObu(*element, packet.timestamp);
                }
            }
            element = following;
        }
    }

    std::optional<LiveVideoFrame> frame = std::move(boundaryFrame);
    if (!frame && packet.marker)
        frame = finish(clockRate);
    if (!m_format)
        return std::nullopt;
    return RtpVideoIngestResult{&*m_format, std::move(frame)};
}

} // namespace orlentis
