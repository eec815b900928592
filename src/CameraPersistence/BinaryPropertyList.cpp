#include "CameraPersistence/BinaryPropertyList.h"

#include <QList>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

namespace orlentis {

namespace {

constexpr QByteArrayView kMagic("bplist00");
constexpr qsizetype kTrailerSize = 32;

// Object markers: the high nibble is the kind, the low nibble a small count or 0xF when an
// integer object with the count follows.
constexpr std::uint8_t kIntegerKind = 0x1;
constexpr std::uint8_t kDateMarker = 0x33;
constexpr std::uint8_t kDataKind = 0x4;
constexpr std::uint8_t kAsciiStringKind = 0x5;
constexpr std::uint8_t kUtf16StringKind = 0x6;
constexpr std::uint8_t kDictionaryKind = 0xD;

// The smallest of 1, 2, 4 and 8 bytes that holds `value`.
int byteWidth(std::uint64_t value)
{
    if (value <= 0xFF)
        return 1;
    if (value <= 0xFFFF)
        return 2;
    if (value <= 0xFFFFFFFFu)
        return 4;
    return 8;
}

void appendBigEndian(QByteArray& out, std::uint64_t value, int width)
{
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xFF));
}

void appendMarker(QByteArray& out, std::uint8_t kind, std::uint64_t count)
{
    if (count < 0xF) {
        out.append(char((kind << 4) | count));
        return;
    }
    out.append(char((kind << 4) | 0xF));
    const int width = byteWidth(count);
    out.append(char((kIntegerKind << 4) | std::countr_zero(unsigned(width))));
    appendBigEndian(out, count, width);
}

void appendObject(QByteArray& out, const BinaryPropertyList::Value& value)
{
    if (const auto* text = std::get_if<QString>(&value)) {
        const bool ascii = std::all_of(text->cbegin(), text->cend(), [](QChar c) { return c.unicode() < 0x80; });
        if (ascii) {
            appendMarker(out, kAsciiStringKind, std::uint64_t(text->size()));
            out.append(text->toLatin1());
        } else {
            appendMarker(out, kUtf16StringKind, std::uint64_t(text->size()));
            for (QChar c : *text)
                appendBigEndian(out, c.unicode(), 2);
        }
    } else if (const auto* data = std::get_if<QByteArray>(&value)) {
        appendMarker(out, kDataKind, std::uint64_t(data->size()));
        out.append(*data);
    } else {
        out.append(char(kDateMarker));
        appendBigEndian(out, std::bit_cast<std::uint64_t>(std::get<nimbra::Date>(value).secondsSinceReferenceDate()), 8);
    }
}

// Reads one object table entry at a time, every read checked against the end of the objects.
class Reader {
public:
    using Error = BinaryPropertyList::DecodeError;

    Reader(QByteArrayView bytes, std::uint64_t objectsEnd) : m_bytes(bytes), m_end(objectsEnd) {}

    std::optional<std::uint64_t> integer(std::uint64_t offset, int width) const
    {
        if (offset > m_end || std::uint64_t(width) > m_end - offset)
            return std::nullopt;
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i)
            value = (value << 8) | std::uint8_t(m_bytes[qsizetype(offset) + i]);
        return value;
    }

    // The marker's kind, the count it carries and where the object's content starts.
    struct Header {
        std::uint8_t marker = 0;
        std::uint64_t count = 0;
        std::uint64_t contentOffset = 0;
    };

    std::expected<Header, Error> header(std::uint64_t offset) const
    {
        const auto marker = integer(offset, 1);
        if (!marker)
            return std::unexpected(Error{QStringLiteral("an object lies outside the file")});
        Header header{std::uint8_t(*marker), *marker & 0xF, offset + 1};
        if (header.count != 0xF || (header.marker >> 4) == 0x3)
            return header;
        const auto sizeMarker = integer(offset + 1, 1);
        if (!sizeMarker || (*sizeMarker >> 4) != kIntegerKind || (*sizeMarker & 0xF) > 3)
            return std::unexpected(Error{QStringLiteral("an object size is malformed")});
        const int width = 1 << (*sizeMarker & 0xF);
        const auto count = integer(offset + 2, width);
        if (!count)
            return std::unexpected(Error{QStringLiteral("an object size lies outside the file")});
        header.count = *count;
        header.contentOffset = offset + 2 + std::uint64_t(width);
        return header;
    }

    // `count` elements of `elementSize` bytes from `offset` lie inside the objects.
    bool contains(std::uint64_t offset, std::uint64_t count, std::uint64_t elementSize) const
    {
        return offset <= m_end && count <= (m_end - offset) / elementSize;
    }

    QByteArrayView slice(std::uint64_t offset, std::uint64_t size) const
    {
        return m_bytes.sliced(qsizetype(offset), qsizetype(size));
    }

private:
    QByteArrayView m_bytes;
    std::uint64_t m_end;
};

} // namespace

QString BinaryPropertyList::DecodeError::message() const
{
    return QStringLiteral("The property list could not be read: %1.").arg(reason);
}

nimbra::ErrorInfo BinaryPropertyList::DecodeError::errorInfo() const
{
    nimbra::ErrorInfo info;
    info.typeName = QStringLiteral("CameraPersistence.BinaryPropertyList.DecodeError");
    info.localizedDescription = message();
    info.safeLogText = message();
    return info;
}

QByteArray BinaryPropertyList::encode(const Dictionary& dictionary)
{
    // Objects: the dictionary, then its keys, then its values, in key order.
    const std::uint64_t objectCount = 1 + 2 * std::uint64_t(dictionary.size());
    const int refSize = byteWidth(objectCount - 1);

    QByteArray out(kMagic.data(), kMagic.size());
    QList<std::uint64_t> offsets;
    offsets.append(std::uint64_t(out.size()));
    appendMarker(out, kDictionaryKind, std::uint64_t(dictionary.size()));
    for (std::uint64_t i = 0; i < 2 * std::uint64_t(dictionary.size()); ++i)
        appendBigEndian(out, 1 + i, refSize);
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        offsets.append(std::uint64_t(out.size()));
        appendObject(out, it.key());
    }
    for (const Value& value : dictionary) {
        offsets.append(std::uint64_t(out.size()));
        appendObject(out, value);
    }

    const std::uint64_t tableOffset = std::uint64_t(out.size());
    const int offsetSize = byteWidth(offsets.last());
    for (std::uint64_t offset : offsets)
        appendBigEndian(out, offset, offsetSize);

    out.append(QByteArray(6, '\0')); // unused bytes and the sort version
    out.append(char(offsetSize));
    out.append(char(refSize));
    appendBigEndian(out, objectCount, 8);
    appendBigEndian(out, 0, 8); // the top object: the dictionary
    appendBigEndian(out, tableOffset, 8);
    return out;
}

std::expected<BinaryPropertyList::Dictionary, BinaryPropertyList::DecodeError> BinaryPropertyList::decode(
    QByteArrayView bytes)
{
    const auto fail = [](const char* reason) { return std::unexpected(DecodeError{QString::fromLatin1(reason)}); };
    if (bytes.size() < kMagic.size() + kTrailerSize || !bytes.startsWith(kMagic))
        return fail("it is not a binary property list");

    const std::uint64_t trailer = std::uint64_t(bytes.size() - kTrailerSize);
    const Reader trailerReader(bytes, std::uint64_t(bytes.size()));
    const int offsetSize = int(*trailerReader.integer(trailer + 6, 1));
    const int refSize = int(*trailerReader.integer(trailer + 7, 1));
    const std::uint64_t objectCount = *trailerReader.integer(trailer + 8, 8);
    const std::uint64_t topObject = *trailerReader.integer(trailer + 16, 8);
    const std::uint64_t tableOffset = *trailerReader.integer(trailer + 24, 8);

    const auto validWidth = [](int width) { return width == 1 || width == 2 || width == 4 || width == 8; };
    if (!validWidth(offsetSize) || !validWidth(refSize))
        return fail("the trailer is malformed");
    if (objectCount == 0 || topObject >= objectCount || tableOffset < std::uint64_t(kMagic.size())
        || tableOffset > trailer || objectCount > (trailer - tableOffset) / std::uint64_t(offsetSize))
        return fail("the offset table lies outside the file");

    const Reader table(bytes, trailer);
    const Reader objects(bytes, tableOffset);
    const auto objectOffset = [&](std::uint64_t index) -> std::optional<std::uint64_t> {
        const auto offset = table.integer(tableOffset + index * std::uint64_t(offsetSize), offsetSize);
        if (!offset || *offset < std::uint64_t(kMagic.size()) || *offset >= tableOffset)
            return std::nullopt;
        return offset;
    };

    // A leaf object; a dictionary (this one included) is refused, so references cannot loop.
    const auto leaf = [&](std::uint64_t ref) -> std::expected<Value, DecodeError> {
        const auto offset = ref < objectCount ? objectOffset(ref) : std::nullopt;
        if (!offset)
            return fail("an object reference is out of range");
        const auto header = objects.header(*offset);
        if (!header)
            return std::unexpected(header.error());
        switch (header->marker >> 4) {
        case kAsciiStringKind: {
            if (!objects.contains(header->contentOffset, header->count, 1))
                return fail("a string lies outside the file");
            const QByteArrayView text = objects.slice(header->contentOffset, header->count);
            if (std::any_of(text.begin(), text.end(), [](char c) { return std::uint8_t(c) >= 0x80; }))
                return fail("an ASCII string holds other characters");
            return QString::fromLatin1(text);
        }
        case kUtf16StringKind: {
            if (!objects.contains(header->contentOffset, header->count, 2))
                return fail("a string lies outside the file");
            QString text(qsizetype(header->count), Qt::Uninitialized);
            for (std::uint64_t i = 0; i < header->count; ++i)
                text[qsizetype(i)] = QChar(char16_t(*objects.integer(header->contentOffset + 2 * i, 2)));
            return text;
        }
        case kDataKind:
            if (!objects.contains(header->contentOffset, header->count, 1))
                return fail("a data object lies outside the file");
            return objects.slice(header->contentOffset, header->count).toByteArray();
        default:
            break;
        }
        if (header->marker == kDateMarker) {
            const auto bits = objects.integer(header->contentOffset, 8);
            if (!bits)
                return fail("a date lies outside the file");
            const double seconds = std::bit_cast<double>(*bits);
            if (!std::isfinite(seconds))
                return fail("a date is not a number");
            return nimbra::Date::fromSecondsSinceReferenceDate(seconds);
        }
        return fail("an object is of an unsupported kind");
    };

    const auto topOffset = objectOffset(topObject);
    if (!topOffset)
        return fail("the top object lies outside the file");
    const auto top = objects.header(*topOffset);
    if (!top)
        return std::unexpected(top.error());
    if ((top->marker >> 4) != kDictionaryKind)
        return fail("the top object is not a dictionary");
    // Each entry needs two references; a count beyond the objects is corrupt.
    if (top->count > objectCount || !objects.contains(top->contentOffset, 2 * top->count, std::uint64_t(refSize)))
        return fail("the dictionary lies outside the file");

    Dictionary dictionary;
    for (std::uint64_t i = 0; i < top->count; ++i) {
        const std::uint64_t keyRef = *objects.integer(top->contentOffset + i * std::uint64_t(refSize), refSize);
        const std::uint64_t valueRef =
            *objects.integer(top->contentOffset + (top->count + i) * std::uint64_t(refSize), refSize);
        auto key = leaf(keyRef);
        if (!key)
            return std::unexpected(key.error());
        if (!std::holds_alternative<QString>(*key))
            return fail("a dictionary key is not a string");
        auto value = leaf(valueRef);
        if (!value)
            return std::unexpected(value.error());
        const QString& name = std::get<QString>(*key);
        if (dictionary.contains(name))
            return fail("a dictionary key repeats");
        dictionary.insert(name, std::move(*value));
    }
    return dictionary;
}

} // namespace orlentis
