#include "LiveStreaming/AV1Obu.h"

namespace orlentis {

namespace {

constexpr std::size_t kMaximumLeb128Bytes = 8;

struct ParsedObu {
    AV1Obu obu;
    std::size_t next = 0;
};

std::optional<ParsedObu> parseObu(QByteArrayView bytes, std::size_t position, bool sizeRequired)
{
    const auto size = static_cast<std::size_t>(bytes.size());
    if (position >= size)
        return std::nullopt;
    const auto header = static_cast<std::uint8_t>(bytes[qsizetype(position)]);
    if (header & 0x80)
        return std::nullopt;
    ParsedObu parsed;
    parsed.obu.type = (header >> 3) & 0x0F;
    std::size_t cursor = position + 1;
    if (header & 0x04) {
        if (cursor >= size)
            return std::nullopt;
        parsed.obu.extensionByte = static_cast<std::uint8_t>(bytes[qsizetype(cursor)]);
        ++cursor;
    }
    if (header & 0x02) {
        const auto length = AV1Leb128::decode(bytes, cursor);
        if (!length)
            return std::nullopt;
        cursor += length->length;
        if (length->value > size - cursor)
            return std::nullopt;
        parsed.obu.payload = bytes.sliced(qsizetype(cursor), qsizetype(length->value)).toByteArray();
        parsed.next = cursor + length->value;
        return parsed;
    }
    if (sizeRequired)
        return std::nullopt;
    parsed.obu.payload = bytes.sliced(qsizetype(cursor)).toByteArray();
    parsed.next = size;
    return parsed;
}

} // namespace

std::optional<AV1ObuType> av1ObuTypeFromRaw(std::uint8_t raw)
{
    if ((raw >= 1 && raw <= 8) || raw == 15)
        return static_cast<AV1ObuType>(raw);
    return std::nullopt;
}

std::optional<AV1Leb128::Decoded> AV1Leb128::decode(QByteArrayView bytes, std::size_t position)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < kMaximumLeb128Bytes; ++i) {
        if (position + i >= static_cast<std::size_t>(bytes.size()))
            return std::nullopt;
        const auto byte = static_cast<std::uint8_t>(bytes[qsizetype(position + i)]);
        value |= std::uint64_t{byte & 0x7Fu} << (7 * i);
        if (!(byte & 0x80)) {
            if (value > 0xFFFFFFFFull)
                return std::nullopt;
            return Decoded{static_cast<std::uint32_t>(value), i + 1};
        }
    }
    return std::nullopt;
}

QByteArray AV1Leb128::encode(std::uint64_t value)
{
    QByteArray bytes;
    do {
        std::uint8_t byte = value & 0x7F;
        value >>= 7;
        if (value)
            byte |= 0x80;
        bytes.append(static_cast<char>(byte));
    } while (value);
    return bytes;
}

std::optional<AV1Obu> AV1Obu::fromElement(QByteArrayView bytes)
{
    auto parsed = parseObu(bytes, 0, false);
    if (!parsed)
        return std::nullopt;
    return std::move(parsed->obu);
}

std::vector<AV1Obu> AV1Obu::parseLowOverhead(QByteArrayView bytes)
{
    std::vector<AV1Obu> obus;
    std::size_t position = 0;
    while (auto parsed = parseObu(bytes, position, true)) {
        obus.push_back(std::move(parsed->obu));
        position = parsed->next;
    }
    return obus;
}

QByteArray AV1Obu::lowOverheadBytes() const
{
    QByteArray bytes;
    bytes.reserve(payload.size() + 10);
    bytes.append(static_cast<char>((type << 3) | (extensionByte ? 0x04 : 0) | 0x02));
    if (extensionByte)
        bytes.append(static_cast<char>(*extensionByte));
    bytes.append(AV1Leb128::encode(static_cast<std::uint64_t>(payload.size())));
    bytes.append(payload);
    return bytes;
}

QByteArray AV1Obu::rtpElementBytes() const
{
    QByteArray bytes;
    bytes.reserve(payload.size() + 2);
    bytes.append(static_cast<char>((type << 3) | (extensionByte ? 0x04 : 0)));
    if (extensionByte)
        bytes.append(static_cast<char>(*extensionByte));
    bytes.append(payload);
    return bytes;
}

} // namespace orlentis
