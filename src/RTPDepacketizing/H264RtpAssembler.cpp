#include "RTPDepacketizing/H264RtpAssembler.h"

namespace orlentis {

namespace {

constexpr std::uint8_t kIdrSlice = 5;
constexpr std::uint8_t kSequenceParameterSet = 7;
constexpr std::uint8_t kPictureParameterSet = 8;
constexpr std::uint8_t kStapA = 24;
constexpr std::uint8_t kFuA = 28;

std::uint8_t nalType(std::uint8_t headerByte)
{
    return headerByte & 0x1F;
}

} // namespace

H264RtpAssembler::H264RtpAssembler(const std::vector<QByteArray>& parameterSets)
{
    for (const QByteArray& unit : parameterSets)
        if (!unit.isEmpty())
            keepParameterSet(unit);
}

void H264RtpAssembler::keepParameterSet(QByteArrayView unit)
{
    QByteArray* slot = nullptr;
    switch (nalType(static_cast<std::uint8_t>(unit.front()))) {
    case kSequenceParameterSet:
        slot = &m_sequenceParameterSet;
        break;
    case kPictureParameterSet:
        slot = &m_pictureParameterSet;
        break;
    default:
        return;
    }
    if (!RtpNalUnitAssembler::replaceParameterSet(*slot, unit))
        return;
    if (!m_sequenceParameterSet.isEmpty() && !m_pictureParameterSet.isEmpty())
        m_format = LiveVideoFormat{LiveVideoCodec::h264, {m_sequenceParameterSet, m_pictureParameterSet}, std::nullopt, 90000};
}

void H264RtpAssembler::addUnit(QByteArrayView unit, std::uint32_t timestamp)
{
    if (unit.isEmpty())
        return;
    keepParameterSet(unit);
    m_units.addUnit(unit, timestamp, nalType(static_cast<std::uint8_t>(unit.front())) == kIdrSlice);
}

void H264RtpAssembler::addFragment(QByteArrayView payload, std::uint32_t timestamp)
{
    if (payload.size() < 2)
        return;
    const std::uint8_t indicator = static_cast<std::uint8_t>(payload[0]);
    const std::uint8_t header = static_cast<std::uint8_t>(payload[1]);
    const QByteArrayView fragment = payload.sliced(2);
    if (header & 0x80) {
        const char rebuilt = static_cast<char>((indicator & 0xE0) | (header & 0x1F));
        m_units.startFragment(QByteArrayView(&rebuilt, 1), fragment, timestamp, nalType(header) == kIdrSlice);
    } else {
        m_units.continueFragment(fragment);
    }
    if (header & 0x40) {
        const QByteArrayView unit = m_units.endFragment();
        if (!unit.isEmpty())
            keepParameterSet(unit);
    }
}

std::optional<RtpVideoIngestResult> H264RtpAssembler::ingest(const RtpPacket& packet, std::int64_t clockRate)
{
    const QByteArrayView payload = packet.payload;
    if (payload.isEmpty())
        return std::nullopt;
    const std::uint8_t type = nalType(static_cast<std::uint8_t>(payload.front()));
    if (type == 0 || (type > kStapA && type != kFuA))
        return std::nullopt;

    std::optional<LiveVideoFrame> frame = m_units.finishOnNewTimestamp(packet.timestamp, clockRate);

    if (type == kStapA) {
        RtpNalUnitAssembler::forEachAggregatedUnit(payload, 1, [&](QByteArrayView unit) {
            addUnit(unit, packet.timestamp);
        });
    } else if (type == kFuA) {
        addFragment(payload, packet.timestamp);
    } else {
        addUnit(payload, packet.timestamp);
    }

    return m_units.ingestResult(std::move(frame), packet, clockRate, m_format);
}

} // namespace orlentis
