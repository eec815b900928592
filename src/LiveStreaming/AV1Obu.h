#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace orlentis {

enum class AV1ObuType : std::uint8_t {
    sequenceHeader = 1,
    temporalDelimiter = 2,
    frameHeader = 3,
    tileGroup = 4,
    metadata = 5,
    frame = 6,
    redundantFrameHeader = 7,
    tileList = 8,
    padding = 15,
};

// The case for a raw OBU type, or nothing for reserved values.
std::optional<AV1ObuType> av1ObuTypeFromRaw(std::uint8_t raw);

// LEB128 numbers of the AV1 bitstream (at most 8 bytes, values up to 2^32 - 1).
class AV1Leb128 {
public:
    AV1Leb128() = delete;

    struct Decoded {
        std::uint32_t value = 0;
        std::size_t length = 0;
        bool operator==(const Decoded&) const = default;
    };
    static std::optional<Decoded> decode(QByteArrayView bytes, std::size_t position);
    static QByteArray encode(std::uint64_t value);
};

// One OBU: header type, optional extension byte and payload.
struct AV1Obu {
    std::uint8_t type = 0;
    std::optional<std::uint8_t> extensionByte;
    QByteArray payload;

    std::optional<AV1ObuType> obuType() const { return av1ObuTypeFromRaw(type); }

    // One OBU such as an OBU element of an AV1 RTP packet: the size field is optional, and without
    // it the payload runs to the end. Nothing when malformed.
    static std::optional<AV1Obu> fromElement(QByteArrayView bytes);
    // Consecutive OBUs of the low-overhead format, each with a size field; stops silently at the
    // first one that cannot be parsed.
    static std::vector<AV1Obu> parseLowOverhead(QByteArrayView bytes);

    QByteArray lowOverheadBytes() const;
    QByteArray rtpElementBytes() const;

    bool operator==(const AV1Obu&) const = default;
};

} // namespace orlentis
