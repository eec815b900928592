#include "RTPDepacketizing/H265RtpAssembler.h"

namespace orlentis {

namespace {

constexpr std::uint8_t kVideoParameterSet = 32;
constexpr std::uint8_t kSequenceParameterSet = 33;
constexpr std::uint8_t kPictureParameterSet = 34;
constexpr std::uint8_t kAggregationPacket = 48;
constexpr std::uint8_t kFragmentationUnit = 49;

std::uint8_t nalType(std::uint8_t firstHeaderByte)
{
    return (firstHeaderByte >> 1) & 0x3F;
}

// BLA, IDR and CRA pictures: types 16 to 23.
bool isRandomAccessPoint(std::uint8_t type)
{
    return type >= 16 && type <= 23;
}

} // namespace

H265RtpAssembler::H265RtpAssembler(const std::vector<QByteArray>& parameterSets,
                                   H265RtpFrameBoundaryMode frameBoundaryMode)
    : m_frameBoundaryMode(frameBoundaryMode)
{
    for (const QByteArray& unit : parameterSets)
        if (unit.size() >= 2)
            keepParameterSet(unit);
}

void H265RtpAssembler::keepParameterSet(QByteArrayView unit)
{
    QByteArray* slot = nullptr;
    switch (nalType(static_cast<std::uint8_t>(unit.front()))) {
    case kVideoParameterSet:
        slot = &m_videoParameterSet;
        break;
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
    if (!m_videoParameterSet.isEmpty() && !m_sequenceParameterSet.isEmpty() && !m_pictureParameterSet.isEmpty())
        m_format = LiveVideoFormat{LiveVideoCodec::h265,
                                   {m_videoParameterSet, m_sequenceParameterSet, m_pictureParameterSet},
                                   std::nullopt,
                                   90000};
}

void H265RtpAssembler::addUnit(QByteArrayView unit, std::uint32_t timestamp)
{
    if (unit.size() < 2)
        return;
    keepParameterSet(unit);
    m_units.addUnit(unit, timestamp, isRandomAccessPoint(nalType(static_cast<std::uint8_t>(unit.front()))));
}

void H265RtpAssembler::addFragment(QByteArrayView payload, std::uint32_t timestamp)
{
    if (payload.size() < 3)
        return;
    const std::uint8_t fuHeader = static_cast<std::uint8_t>(payload[2]);
    const QByteArrayView fragment = payload.sliced(3);
    if (fuHeader & 0x80) {
        const std::uint8_t type = fuHeader & 0x3F;
        // Forbidden bit and the top layer-id bit from the payload header, the type from the FU header.
        const char rebuilt[2] = {static_cast<char>((static_cast<std::uint8_t>(payload[0]) & 0x81) | (type << 1)),
                                 payload[1]};
        m_units.startFragment(QByteArrayView(rebuilt, 2), fragment, timestamp, isRandomAccessPoint(type));
    } else {
        m_units.continueFragment(fragment);
    }
    if (fuHeader & 0x40) {
        const QByteArrayView unit = m_units.endFragment();
        if (unit.size() >= 2)
            keepParameterSet(unit);
    }
}

std::optional<RtpVideoIngestResult> H265RtpAssembler::ingest(const RtpPacket& packet, std::int64_t clockRate)
{
    const QByteArrayView payload = packet.payload;
    if (payload.size() < 2)
        return std::nullopt;
    const std::uint8_t type = nalType(static_cast<std::uint8_t>(payload.front()));
    if (type > kFragmentationUnit)
        return std::nullopt;

    std::optional<LiveVideoFrame> frame = m_units.finishOnNewTimestamp(packet.timestamp, clockRate);

    if (type == kAggregationPacket) {
        RtpNalUnitAssembler::forEachAggregatedUnit(payload, 2, [&](QByteArrayView unit) {
            addUnit(unit, packet.timestamp);
        });
    } else if (type == kFragmentationUnit) {
        addFragment(payload, packet.timestamp);
    } else {
        addUnit(payload, packet.timestamp);
    }

    return m_units.ingestResult(std::move(frame), packet, clockRate, m_format);
}

} // namespace orlentis
