#pragma once

#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <optional>

// Shared by the console document decoders: optional fields are read strictly and written only when present.

// Assigns a decoded optional field, or returns its error from the enclosing decoder.
#define PROTECT_READ(target, reader, key)                                                                          \
    do {                                                                                                           \
        auto decoded = nimbra::json::reader(object, QStringLiteral(key));                                          \
        if (!decoded)                                                                                              \
            return std::unexpected(decoded.error());                                                               \
        target = *decoded;                                                                                         \
    } while (false)

namespace orlentis::protect_json {

inline void putString(QJsonObject& object, const QString& key, const std::optional<QString>& value)
{
    if (value)
        object.insert(key, *value);
}

inline void putInt(QJsonObject& object, const QString& key, const std::optional<std::int64_t>& value)
{
    if (value)
        object.insert(key, QJsonValue(qint64(*value)));
}

inline void putBool(QJsonObject& object, const QString& key, const std::optional<bool>& value)
{
    if (value)
        object.insert(key, *value);
}

} // namespace orlentis::protect_json
