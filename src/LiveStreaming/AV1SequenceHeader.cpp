#include "LiveStreaming/AV1SequenceHeader.h"

#include "LiveStreaming/BitReader.h"

namespace orlentis {

namespace {

// Reads sequence_header_obu() up to film_grain_params_present. Each helper returns false on a
// failed read.
class SequenceHeaderReader {
public:
    explicit SequenceHeaderReader(QByteArrayView payload) : m_reader(payload) {}

    std::optional<AV1SequenceHeader> read()
    {
        AV1SequenceHeader header;
        if (!readHeader(header))
            return std::nullopt;
        return header;
    }

private:
    bool bits(int count, std::uint32_t& value)
    {
        const auto read = m_reader.readBits(count);
        if (read)
            value = *read;
        return read.has_value();
    }
    bool flag(bool& value)
    {
        std::uint32_t bit = 0;
        const bool ok = bits(1, bit);
        value = bit != 0;
        return ok;
    }
    bool skip(int count) { return m_reader.skipBits(static_cast<std::size_t>(count)); }

    bool readHeader(AV1SequenceHeader& header)
    {
        std::uint32_t value = 0;
        if (!bits(3, value))
            return false;
        header.profile = static_cast<std::uint8_t>(value);
        if (!flag(header.stillPicture) || !flag(header.reducedStillPictureHeader))
            return false;

        if (header.reducedStillPictureHeader) {
            if (!bits(5, value))
                return false;
            header.levelIndex = static_cast<std::uint8_t>(value);
            header.tier = 0;
        } else if (!readOperatingPoints(header)) {
            return false;
        }

        std::uint32_t widthBits = 0;
        std::uint32_t heightBits = 0;
        std::uint32_t maxWidthMinus1 = 0;
        std::uint32_t maxHeightMinus1 = 0;
        if (!bits(4, widthBits) || !bits(4, heightBits) || !bits(int(widthBits) + 1, maxWidthMinus1)
            || !bits(int(heightBits) + 1, maxHeightMinus1))
            return false;
        header.maxWidth = std::int64_t{maxWidthMinus1} + 1;
        header.maxHeight = std::int64_t{maxHeightMinus1} + 1;

        if (!header.reducedStillPictureHeader) {
            bool frameIdNumbers = false;
            if (!flag(frameIdNumbers) || (frameIdNumbers && !skip(4 + 3)))
                return false;
        }
        if (!skip(3)) // use_128x128_superblock, enable_filter_intra, enable_intra_edge_filter
            return false;
        if (!header.reducedStillPictureHeader && !readInterTools())
            return false;
        if (!skip(3)) // enable_superres, enable_cdef, enable_restoration
            return false;
        if (!readColorConfig(header))
            return false;
        return flag(header.filmGrainPresent);
    }

    bool readOperatingPoints(AV1SequenceHeader& header)
    {
        bool timingInfo = false;
        if (!flag(timingInfo))
            return false;
        // decoder_model_info_present_flag exists only inside the timing-info branch; reading it
        // unconditionally would shift every later field of streams without timing info.
        bool decoderModelInfo = false;
        std::uint32_t bufferDelayLength = 0;
        if (timingInfo) {
            bool equalPictureInterval = false;
            if (!skip(32 + 32) || !flag(equalPictureInterval))
                return false;
            if (equalPictureInterval && !m_reader.readExpGolomb())
                return false;
            if (!flag(decoderModelInfo))
                return false;
            if (decoderModelInfo) {
                std::uint32_t bufferDelayLengthMinus1 = 0;
                if (!bits(5, bufferDelayLengthMinus1) || !skip(32 + 5 + 5))
                    return false;
                bufferDelayLength = bufferDelayLengthMinus1 + 1;
            }
        }
        bool initialDisplayDelay = false;
        std::uint32_t operatingPointsMinus1 = 0;
        if (!flag(initialDisplayDelay) || !bits(5, operatingPointsMinus1))
            return false;
        for (std::uint32_t i = 0; i <= operatingPointsMinus1; ++i) {
            std::uint32_t levelIndex = 0;
            std::uint32_t tier = 0;
            if (!skip(12) || !bits(5, levelIndex))
                return false;
            if (levelIndex > 7 && !bits(1, tier))
                return false;
            if (decoderModelInfo) {
                bool present = false;
                if (!flag(present) || (present && !skip(int(2 * bufferDelayLength + 1))))
                    return false;
            }
            if (initialDisplayDelay) {
                bool present = false;
                if (!flag(present) || (present && !skip(4)))
                    return false;
            }
            if (i == 0) {
                header.levelIndex = static_cast<std::uint8_t>(levelIndex);
                header.tier = static_cast<std::uint8_t>(tier);
            }
        }
        return true;
    }

    bool readInterTools()
    {
        bool orderHint = false;
        if (!skip(4) || !flag(orderHint) || (orderHint && !skip(2)))
            return false;
        bool chooseScreenContentTools = false;
        if (!flag(chooseScreenContentTools))
            return false;
        std::uint32_t forceScreenContentTools = 2; // SELECT_SCREEN_CONTENT_TOOLS
        if (!chooseScreenContentTools && !bits(1, forceScreenContentTools))
            return false;
        if (forceScreenContentTools > 0) {
            bool chooseIntegerMv = false;
            if (!flag(chooseIntegerMv) || (!chooseIntegerMv && !skip(1)))
                return false;
        }
        return !orderHint || skip(3);
    }

    bool readColorConfig(AV1SequenceHeader& header)
    {
        bool highBitDepth = false;
        if (!flag(highBitDepth))
            return false;
        if (header.profile == 2 && highBitDepth) {
            bool twelveBit = false;
            if (!flag(twelveBit))
                return false;
            header.bitDepth = twelveBit ? 12 : 10;
        } else {
            header.bitDepth = highBitDepth ? 10 : 8;
        }
        header.monochrome = false;
        if (header.profile != 1 && !flag(header.monochrome))
            return false;
        bool colorDescription = false;
        if (!flag(colorDescription))
            return false;
        if (colorDescription) {
            std::uint32_t primaries = 0;
            std::uint32_t transfer = 0;
            std::uint32_t matrix = 0;
            if (!bits(8, primaries) || !bits(8, transfer) || !bits(8, matrix))
                return false;
            header.colorPrimaries = static_cast<std::uint8_t>(primaries);
            header.transferCharacteristics = static_cast<std::uint8_t>(transfer);
            header.matrixCoefficients = static_cast<std::uint8_t>(matrix);
        }
        header.chromaSamplePosition = 0;
        if (header.monochrome) {
            header.subsamplingX = header.subsamplingY = true;
            return flag(header.fullRange);
        }
        if (header.colorPrimaries == 1 && header.transferCharacteristics == 13 && header.matrixCoefficients == 0) {
            header.fullRange = true;
            header.subsamplingX = header.subsamplingY = false;
            return skip(1); // separate_uv_delta_q
        }
        if (!flag(header.fullRange))
            return false;
        if (header.profile == 0) {
            header.subsamplingX = header.subsamplingY = true;
        } else if (header.profile == 1) {
            header.subsamplingX = header.subsamplingY = false;
        } else if (header.bitDepth == 12) {
            if (!flag(header.subsamplingX))
                return false;
            header.subsamplingY = false;
            if (header.subsamplingX && !flag(header.subsamplingY))
                return false;
        } else {
            header.subsamplingX = true;
            header.subsamplingY = false;
        }
        if (header.subsamplingX && header.subsamplingY) {
            std::uint32_t position = 0;
            if (!bits(2, position))
                return false;
            header.chromaSamplePosition = static_cast<std::uint8_t>(position);
        }
        return skip(1); // separate_uv_delta_q
    }

    BitReader m_reader;
};

} // namespace

std::optional<AV1SequenceHeader> AV1SequenceHeader::fromPayload(QByteArrayView payload)
{
    return SequenceHeaderReader(payload).read();
}

std::optional<AV1SequenceHeader> AV1SequenceHeader::fromObuBytes(QByteArrayView bytes)
{
    const auto obu = AV1Obu::fromElement(bytes);
    if (!obu || obu->type != static_cast<std::uint8_t>(AV1ObuType::sequenceHeader))
        return std::nullopt;
    return fromPayload(obu->payload);
}

QByteArray AV1SequenceHeader::codecConfigurationRecord(QByteArrayView sequenceHeaderObu) const
{
    QByteArray record;
    record.reserve(4 + sequenceHeaderObu.size());
    record.append(static_cast<char>(0x81));
    record.append(static_cast<char>((profile << 5) | (levelIndex & 0x1F)));
    std::uint8_t flags = static_cast<std::uint8_t>(tier << 7);
    if (bitDepth > 8)
        flags |= 0x40;
    if (bitDepth == 12)
        flags |= 0x20;
    if (monochrome)
        flags |= 0x10;
    if (subsamplingX)
        flags |= 0x08;
    if (subsamplingY)
        flags |= 0x04;
    flags |= chromaSamplePosition & 0x03;
    record.append(static_cast<char>(flags));
    record.append('\0');
    record.append(sequenceHeaderObu.data(), sequenceHeaderObu.size());
    return record;
}

bool AV1FrameHeader::isShownKeyFrame(const AV1Obu& obu, const AV1SequenceHeader& sequenceHeader)
{
    if (obu.type != static_cast<std::uint8_t>(AV1ObuType::frameHeader) && obu.type != static_cast<std::uint8_t>(AV1ObuType::frame))
        return false;
    if (sequenceHeader.reducedStillPictureHeader)
        return true;
    BitReader reader(obu.payload);
    const auto showExistingFrame = reader.readBits(1);
    if (!showExistingFrame || *showExistingFrame == 1)
        return false;
    const auto frameType = reader.readBits(2);
    const auto showFrame = reader.readBits(1);
    return frameType && showFrame && *frameType == 0 && *showFrame == 1;
}

bool AV1TemporalUnit::startsWithSequenceHeader(QByteArrayView data)
{
    return !data.isEmpty() && (static_cast<std::uint8_t>(data[0]) & 0x78) == 0x08;
}

QByteArray AV1TemporalUnit::selfContained(QByteArrayView temporalUnit, QByteArrayView sequenceHeaderObu)
{
    if (startsWithSequenceHeader(temporalUnit))
        return temporalUnit.toByteArray();
    QByteArray data;
    data.reserve(sequenceHeaderObu.size() + temporalUnit.size());
    data.append(sequenceHeaderObu.data(), sequenceHeaderObu.size());
    data.append(temporalUnit.data(), temporalUnit.size());
    return data;
}

} // namespace orlentis
