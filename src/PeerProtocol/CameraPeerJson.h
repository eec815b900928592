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

} // namespace CameraPeerJson

} // namespace orlentis
