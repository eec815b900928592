#pragma once

#include "NimbraCore/Date.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <expected>
#include <optional>

namespace nimbra::json {

// Why a JSON document or record did not decode. `message` is a finished sentence for logs;
// it never carries the document's values.
struct DecodeError {
    QString path;   // the key path that failed, e.g. "entries[2].cameraID"
    QString reason; // "missing", "wrong type", "invalid value", "malformed JSON"
    QString message() const;
    bool operator==(const DecodeError&) const = default;
};

template <typename T>
using Decoded = std::expected<T, DecodeError>;

struct WriteOptions {
    bool sortKeys = true;
    bool escapeSlashes = true; // "/" written as "\/"
};

// Reads a JSON text with Qt's parser; a top-level scalar (fragment) is allowed.
Decoded<QJsonValue> parse(QByteArrayView bytes);
Decoded<QJsonObject> parseObject(QByteArrayView bytes);

// Writes the stored byte form: compact, keys sorted by code point, "/" escaped, numbers in their
// shortest round-trip form (integral values without a fraction). Fails only on NaN or infinity.
std::expected<QByteArray, DecodeError> write(const QJsonValue& value, WriteOptions options = {});
std::expected<QByteArray, DecodeError> write(const QJsonObject& object, WriteOptions options = {});

// Shortest decimal text that reads back as the same double ("2.5", "100", "1e+20").
QString shortestNumberText(double value);

// Strict field readers. A JSON null counts as absent. A present value of the wrong type fails.
Decoded<QString> requiredString(const QJsonObject& object, QStringView key);
Decoded<std::optional<QString>> optionalString(const QJsonObject& object, QStringView key);
Decoded<bool> requiredBool(const QJsonObject& object, QStringView key);
Decoded<std::optional<bool>> optionalBool(const QJsonObject& object, QStringView key);
Decoded<double> requiredDouble(const QJsonObject& object, QStringView key);
Decoded<std::optional<double>> optionalDouble(const QJsonObject& object, QStringView key);
// Integers accept a number with no fractional part that fits in 64 bits.
Decoded<std::int64_t> requiredInt(const QJsonObject& object, QStringView key);
Decoded<std::optional<std::int64_t>> optionalInt(const QJsonObject& object, QStringView key);
// UUIDs in the 8-4-4-4-12 form, either letter case.
Decoded<QUuid> requiredUuid(const QJsonObject& object, QStringView key);
Decoded<std::optional<QUuid>> optionalUuid(const QJsonObject& object, QStringView key);
// Dates as a number of seconds since 2001-01-01 00:00:00 UTC.
Decoded<Date> requiredDate(const QJsonObject& object, QStringView key);
Decoded<std::optional<Date>> optionalDate(const QJsonObject& object, QStringView key);
Decoded<QJsonObject> requiredObject(const QJsonObject& object, QStringView key);
Decoded<std::optional<QJsonObject>> optionalObject(const QJsonObject& object, QStringView key);
Decoded<QJsonArray> requiredArray(const QJsonObject& object, QStringView key);
Decoded<std::optional<QJsonArray>> optionalArray(const QJsonObject& object, QStringView key);

bool isAbsent(const QJsonObject& object, QStringView key);
DecodeError missing(QStringView key);
DecodeError wrongType(QStringView key);
DecodeError invalidValue(QStringView key);
// Prefixes the failing path with an enclosing key or index, for nested records.
DecodeError nested(DecodeError error, QStringView key);
DecodeError nested(DecodeError error, qsizetype index);

// Writers: absent optionals leave the key out.
QJsonValue uuidValue(const QUuid& uuid);
QJsonValue dateValue(Date date);
template <typename T>
void putOptional(QJsonObject& object, const QString& key, const std::optional<T>& value)
{
    if (value)
        object.insert(key, QJsonValue(*value));
}
void putOptionalUuid(QJsonObject& object, const QString& key, const std::optional<QUuid>& value);
void putOptionalDate(QJsonObject& object, const QString& key, const std::optional<Date>& value);

} // namespace nimbra::json
