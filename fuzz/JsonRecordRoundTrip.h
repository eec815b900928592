#pragma once

#include "NimbraCore/Json.h"

#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace orlentis::fuzz {

// Decodes a record from a JSON object; a record that decodes and can be written must read back
// equal from what it writes, or a stored copy of it would be lost on the next read.
template <typename T>
void decodeRecord(const QJsonObject& object)
{
    const auto decoded = T::fromJson(object);
    if (!decoded)
        return;
    if constexpr (requires { decoded->toJson(); }) {
        const auto again = T::fromJson(decoded->toJson());
        if (!again || !(*again == *decoded))
            std::abort();
    }
}

// The first byte picks one of the record types, the rest is the JSON text.
template <typename... Records>
void decodeSelectedRecord(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    const auto object = nimbra::json::parseObject(QByteArrayView(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    if (!object)
        return;
    std::size_t index = 0;
    const std::size_t chosen = data[0] % sizeof...(Records);
    ((index++ == chosen ? decodeRecord<Records>(*object) : void()), ...);
}

} // namespace orlentis::fuzz
