#include "NimbraCore/Json.h"

#include "NimbraCore/UuidText.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace nimbra::json {

QString DecodeError::message() const
{
    if (path.isEmpty())
        return QStringLiteral("The data could not be read (%1).").arg(reason);
    return QStringLiteral("The data could not be read: %1 at \"%2\".").arg(reason, path);
}

Decoded<QJsonValue> parse(QByteArrayView bytes)
{
    // Qt's reader takes only objects and arrays at the top; wrapping in an array admits fragments
    // and still rejects trailing garbage.
    QByteArray wrapped;
    wrapped.reserve(bytes.size() + 2);
    wrapped.append('[').append(bytes.data(), bytes.size()).append(']');
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return std::unexpected(DecodeError{QString(), QStringLiteral("malformed JSON")});
    return document.array().at(0);
}

Decoded<QJsonObject> parseObject(QByteArrayView bytes)
{
    auto value = parse(bytes);
    if (!value)
        return std::unexpected(value.error());
    if (!value->isObject())
        return std::unexpected(DecodeError{QString(), QStringLiteral("wrong type")});
    return value->toObject();
}

QString shortestNumberText(double value)
{
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0") : QStringLiteral("0");
    char buffer[64];
    if (std::trunc(value) == value && std::fabs(value) < 9007199254740992.0) {
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value));
        return QString::fromLatin1(buffer, end - buffer);
    }
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, end - buffer);
}

namespace {

void writeString(QByteArray& out, const QString& text, const WriteOptions& options)
{
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '/':
            if (options.escapeSlashes)
                out.append("\\/");
            else
                out.append('/');
            break;
        default:
            if (c < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out.append(escape);
            } else {
                out.append(ch);
            }
        }
    }
    out.append('"');
}

bool writeValue(QByteArray& out, const QJsonValue& value, const WriteOptions& options)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out.append("null");
        return true;
    case QJsonValue::Bool:
        out.append(value.toBool() ? "true" : "false");
        return true;
    case QJsonValue::Double: {
        const QVariant variant = value.toVariant();
        if (variant.typeId() == QMetaType::LongLong) {
            out.append(QByteArray::number(variant.toLongLong()));
            return true;
        }
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return false;
        out.append(shortestNumberText(number).toLatin1());
        return true;
    }
    case QJsonValue::String:
        writeString(out, value.toString(), options);
        return true;
    case QJsonValue::Array: {
        out.append('[');
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (i)
                out.append(',');
            if (!writeValue(out, array.at(i), options))
                return false;
        }
        out.append(']');
        return true;
    }
    case QJsonValue::Object: {
        out.append('{');
        const QJsonObject object = value.toObject();
        QStringList keys = object.keys();
        if (options.sortKeys)
            std::sort(keys.begin(), keys.end());
        bool first = true;
        for (const QString& key : keys) {
            if (!first)
                out.append(',');
            first = false;
            writeString(out, key, options);
            out.append(':');
            if (!writeValue(out, object.value(key), options))
                return false;
        }
        out.append('}');
        return true;
    }
    }
    return false;
}

template <typename T, typename Convert>
Decoded<std::optional<T>> readOptional(const QJsonObject& object, QStringView key, Convert convert)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::optional<T>();
    std::optional<T> converted = convert(value);
    if (!converted)
        return std::unexpected(wrongType(key));
    return converted;
}

template <typename T>
Decoded<T> require(Decoded<std::optional<T>> optional, QStringView key)
{
    if (!optional)
        return std::unexpected(optional.error());
    if (!*optional)
        return std::unexpected(missing(key));
    return std::move(**optional);
}

std::optional<std::int64_t> toInt(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number || number < -9223372036854775808.0
        || number >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(number);
}

} // namespace

std::expected<QByteArray, DecodeError> write(const QJsonValue& value, WriteOptions options)
{
    QByteArray out;
    if (!writeValue(out, value, options))
        return std::unexpected(DecodeError{QString(), QStringLiteral("invalid value")});
    return out;
}

std::expected<QByteArray, DecodeError> write(const QJsonObject& object, WriteOptions options)
{
    return write(QJsonValue(object), options);
}

Decoded<std::optional<QString>> optionalString(const QJsonObject& object, QStringView key)
{
    return readOptional<QString>(object, key, [](const QJsonValue& v) -> std::optional<QString> {
        if (!v.isString())
            return std::nullopt;
        return v.toString();
    });
}

Decoded<QString> requiredString(const QJsonObject& object, QStringView key)
{
    return require(optionalString(object, key), key);
}

Decoded<std::optional<bool>> optionalBool(const QJsonObject& object, QStringView key)
{
    return readOptional<bool>(object, key, [](const QJsonValue& v) -> std::optional<bool> {
        if (!v.isBool())
            return std::nullopt;
        return v.toBool();
    });
}

Decoded<bool> requiredBool(const QJsonObject& object, QStringView key)
{
    return require(optionalBool(object, key), key);
}

Decoded<std::optional<double>> optionalDouble(const QJsonObject& object, QStringView key)
{
    return readOptional<double>(object, key, [](const QJsonValue& v) -> std::optional<double> {
        if (!v.isDouble())
            return std::nullopt;
        return v.toDouble();
    });
}

Decoded<double> requiredDouble(const QJsonObject& object, QStringView key)
{
    return require(optionalDouble(object, key), key);
}

Decoded<std::optional<std::int64_t>> optionalInt(const QJsonObject& object, QStringView key)
{
    return readOptional<std::int64_t>(object, key, toInt);
}

Decoded<std::int64_t> requiredInt(const QJsonObject& object, QStringView key)
{
    return require(optionalInt(object, key), key);
}

Decoded<std::optional<QUuid>> optionalUuid(const QJsonObject& object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::optional<QUuid>();
    if (!value.isString())
        return std::unexpected(wrongType(key));
    const auto uuid = parseUuid(value.toString());
    if (!uuid)
        return std::unexpected(invalidValue(key));
    return uuid;
}

Decoded<QUuid> requiredUuid(const QJsonObject& object, QStringView key)
{
    return require(optionalUuid(object, key), key);
}

Decoded<std::optional<Date>> optionalDate(const QJsonObject& object, QStringView key)
{
    return readOptional<Date>(object, key, [](const QJsonValue& v) -> std::optional<Date> {
        if (!v.isDouble())
            return std::nullopt;
        return Date::fromSecondsSinceReferenceDate(v.toDouble());
    });
}

Decoded<Date> requiredDate(const QJsonObject& object, QStringView key)
{
    return require(optionalDate(object, key), key);
}

Decoded<std::optional<QJsonObject>> optionalObject(const QJsonObject& object, QStringView key)
{
    return readOptional<QJsonObject>(object, key, [](const QJsonValue& v) -> std::optional<QJsonObject> {
        if (!v.isObject())
            return std::nullopt;
        return v.toObject();
    });
}

Decoded<QJsonObject> requiredObject(const QJsonObject& object, QStringView key)
{
    return require(optionalObject(object, key), key);
}

Decoded<std::optional<QJsonArray>> optionalArray(const QJsonObject& object, QStringView key)
{
    return readOptional<QJsonArray>(object, key, [](const QJsonValue& v) -> std::optional<QJsonArray> {
        if (!v.isArray())
            return std::nullopt;
        return v.toArray();
    });
}

Decoded<QJsonArray> requiredArray(const QJsonObject& object, QStringView key)
{
    return require(optionalArray(object, key), key);
}

bool isAbsent(const QJsonObject& object, QStringView key)
{
    const QJsonValue value = object.value(key);
    return value.isUndefined() || value.isNull();
}

DecodeError missing(QStringView key)
{
    return {key.toString(), QStringLiteral("missing")};
}

DecodeError wrongType(QStringView key)
{
    return {key.toString(), QStringLiteral("wrong type")};
}

DecodeError invalidValue(QStringView key)
{
    return {key.toString(), QStringLiteral("invalid value")};
}

DecodeError nested(DecodeError error, QStringView key)
{
    error.path = error.path.isEmpty() ? key.toString()
                 : error.path.startsWith(u'[') ? key.toString() + error.path
                                               : key.toString() + u'.' + error.path;
    return error;
}

DecodeError nested(DecodeError error, qsizetype index)
{
    const QString prefix = u'[' + QString::number(index) + u']';
    error.path = error.path.isEmpty() || error.path.startsWith(u'[') ? prefix + error.path : prefix + u'.' + error.path;
    return error;
}

QJsonValue uuidValue(const QUuid& uuid)
{
    return uuidText(uuid);
}

QJsonValue dateValue(Date date)
{
    return date.secondsSinceReferenceDate();
}

void putOptionalUuid(QJsonObject& object, const QString& key, const std::optional<QUuid>& value)
{
    if (value)
        object.insert(key, uuidValue(*value));
}

void putOptionalDate(QJsonObject& object, const QString& key, const std::optional<Date>& value)
{
    if (value)
        object.insert(key, dateValue(*value));
}

} // namespace nimbra::json
