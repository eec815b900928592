#pragma once

#include "PeerProtocol/CameraPeerFailure.h"

#include <QByteArray>
#include <QUuid>

#include <array>
#include <compare>
#include <expected>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace orlentis {

// A wall-clock time as the peers exchange it: milliseconds since 1970 as a double, kept as
// such so a received value writes back the same number.
struct CameraPeerDate {
    double millisecondsSince1970 = 0;
    auto operator<=>(const CameraPeerDate&) const = default;
};

// Why a peer record did not decode: malformed JSON (which the serializer reports as
// serializationFailed) or a rule of the record itself (passed on unchanged).
using CameraPeerDecodeError = std::variant<nimbra::json::DecodeError, CameraPeerFailure>;
template <typename T>
using CameraPeerDecoded = std::expected<T, CameraPeerDecodeError>;
// Encoding fails only for values JSON cannot hold (a date that is not finite); the text says why.
using CameraPeerEncoded = std::expected<nimbra::json::ExactJsonValue, QString>;

namespace CameraPeerJson {

CameraPeerEncoded date(CameraPeerDate date);
nimbra::json::Decoded<CameraPeerDate> requiredDate(const nimbra::json::ExactJsonValue& object, QStringView key);
nimbra::json::Decoded<std::optional<CameraPeerDate>> optionalDate(const nimbra::json::ExactJsonValue& object, QStringView key);

// UUIDs are written upper case and read in either case.
nimbra::json::ExactJsonValue uuid(const QUuid& uuid);
nimbra::json::Decoded<QUuid> requiredUuid(const nimbra::json::ExactJsonValue& object, QStringView key);
nimbra::json::Decoded<std::optional<QUuid>> optionalUuid(const nimbra::json::ExactJsonValue& object, QStringView key);

// Standard padded Base64, strictly.
nimbra::json::ExactJsonValue bytes(const QByteArray& bytes);
nimbra::json::Decoded<std::optional<QByteArray>> optionalBytes(const nimbra::json::ExactJsonValue& object, QStringView key);

// A double JSON can hold; NaN and infinity fail, naming the key.
CameraPeerEncoded number(double value, QStringView key);

// An optional failure record inside another record.
nimbra::json::Decoded<std::optional<CameraPeerFailure>> optionalFailure(const nimbra::json::ExactJsonValue& object, QStringView key);

// Case names of an enumeration, kept as a table of (value, text) pairs.
template <typename Enum, size_t N>
QString textOf(const std::array<std::pair<Enum, const char16_t*>, N>& table, Enum value)
{
    for (const auto& [entry, text] : table) {
        if (entry == value)
            return QString::fromUtf16(text);
    }
    return {};
}

template <typename Enum, size_t N>
std::optional<Enum> valueOf(const std::array<std::pair<Enum, const char16_t*>, N>& table, QStringView text)
{
    for (const auto& [entry, name] : table) {
        if (text == QStringView(name))
            return entry;
    }
    return std::nullopt;
}

// An enumeration written as its case name; any other text fails.
template <typename Enum, typename FromText>
nimbra::json::Decoded<Enum> requiredEnum(const nimbra::json::ExactJsonValue& object, QStringView key, FromText fromText)
{
    const auto text = nimbra::json::exact::requiredString(object, key);
    if (!text)
        return std::unexpected(text.error());
    const std::optional<Enum> value = fromText(*text);
    if (!value)
        return std::unexpected(nimbra::json::invalidValue(key));
    return *value;
}

// A list of enumeration values in the sender's order; one unknown text fails the whole list.
template <typename Enum, typename FromText>
nimbra::json::Decoded<std::vector<Enum>> requiredEnumList(const nimbra::json::ExactJsonValue& object, QStringView key, FromText fromText)
{
    const auto array = nimbra::json::exact::requiredArray(object, key);
    if (!array)
        return std::unexpected(array.error());
    std::vector<Enum> values;
    const auto& elements = (*array)->elements();
    for (size_t index = 0; index < elements.size(); ++index) {
        const std::optional<Enum> value = elements[index].kind() == nimbra::json::ExactJsonValue::Kind::string
                                              ? fromText(elements[index].stringValue())
                                              : std::nullopt;
        if (!value)
            return std::unexpected(nimbra::json::nested(nimbra::json::nested(nimbra::json::invalidValue(u""), qsizetype(index)), key));
        values.push_back(*value);
    }
    return values;
}

template <typename Enum, typename ToText>
nimbra::json::ExactJsonValue enumList(const std::vector<Enum>& values, ToText toText)
{
    nimbra::json::ExactJsonValue array = nimbra::json::ExactJsonValue::array();
    for (const Enum value : values)
        array.append(nimbra::json::ExactJsonValue::string(toText(value)));
    return array;
}

// Reads a record's keys in order and keeps the first problem; chained with ||, the reads after
// a failing one do not run:
//     if (!read.take(requiredUuid(json, u"id"), record.id) || !read.take(...)) return read.failure();
class FieldReader {
public:
    template <typename T, typename Error, typename Out>
    bool take(std::expected<T, Error>&& read, Out& out)
    {
        if (!read) {
            m_error = CameraPeerDecodeError(std::move(read.error()));
            return false;
        }
        out = std::move(*read);
        return true;
    }
    std::unexpected<CameraPeerDecodeError> failure() const { return std::unexpected(*m_error); }

private:
    std::optional<CameraPeerDecodeError> m_error;
};

// Builds a record's object; the first value that cannot be written is kept as the failure.
class FieldWriter {
public:
    void put(const QString& key, nimbra::json::ExactJsonValue value) { m_json.insert(key, std::move(value)); }
    void put(const QString& key, CameraPeerEncoded value)
    {
        if (!value) {
            if (!m_error)
                m_error = value.error();
            return;
        }
        m_json.insert(key, std::move(*value));
    }
    CameraPeerEncoded result() &&
    {
        if (m_error)
            return std::unexpected(*m_error);
        return std::move(m_json);
    }

private:
    nimbra::json::ExactJsonValue m_json = nimbra::json::ExactJsonValue::object();
    std::optional<QString> m_error;
};

} // namespace CameraPeerJson

} // namespace orlentis
