#pragma once

#include "NimbraCore/Json.h"
#include "NimbraCore/UuidText.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <cmath>
#include <concepts>
#include <cstdint>
#include <optional>

namespace orlentis {

// How a stored value type turns into a JSON value and back. Records provide `toJson()` and a
// static `fromJson(const QJsonValue&)` (or `fromJson(const QJsonObject&)`); scalars, optionals,
// lists and UUID-keyed maps are covered here.
template <typename T>
struct JsonCodec;

template <typename T>
concept JsonValueRecord = requires(const T& value, const QJsonValue& json) {
    { value.toJson() };
    { T::fromJson(json) } -> std::same_as<nimbra::json::Decoded<T>>;
};

template <typename T>
concept JsonObjectRecord = requires(const T& value, const QJsonObject& json) {
    { value.toJson() };
    { T::fromJson(json) } -> std::same_as<nimbra::json::Decoded<T>>;
};

template <typename T>
    requires JsonValueRecord<T> || JsonObjectRecord<T>
struct JsonCodec<T> {
    static QJsonValue encode(const T& value) { return QJsonValue(value.toJson()); }
    static nimbra::json::Decoded<T> decode(const QJsonValue& json)
    {
        if constexpr (JsonValueRecord<T>) {
            return T::fromJson(json);
        } else {
            if (!json.isObject())
                return std::unexpected(nimbra::json::wrongType(u""));
            return T::fromJson(json.toObject());
        }
    }
};

template <>
struct JsonCodec<bool> {
    static QJsonValue encode(bool value) { return value; }
    static nimbra::json::Decoded<bool> decode(const QJsonValue& json)
    {
        if (!json.isBool())
            return std::unexpected(nimbra::json::wrongType(u""));
        return json.toBool();
    }
};

template <>
struct JsonCodec<std::int64_t> {
    static QJsonValue encode(std::int64_t value) { return QJsonValue(qint64(value)); }
    static nimbra::json::Decoded<std::int64_t> decode(const QJsonValue& json)
    {
        const double number = json.toDouble(std::nan(""));
        if (!json.isDouble() || std::trunc(number) != number || std::fabs(number) > 9.2e18)
            return std::unexpected(nimbra::json::wrongType(u""));
        return std::int64_t(number);
    }
};

template <>
struct JsonCodec<double> {
    static QJsonValue encode(double value) { return value; }
    static nimbra::json::Decoded<double> decode(const QJsonValue& json)
    {
        if (!json.isDouble())
            return std::unexpected(nimbra::json::wrongType(u""));
        return json.toDouble();
    }
};

template <>
struct JsonCodec<QString> {
    static QJsonValue encode(const QString& value) { return value; }
    static nimbra::json::Decoded<QString> decode(const QJsonValue& json)
    {
        if (!json.isString())
            return std::unexpected(nimbra::json::wrongType(u""));
        return json.toString();
    }
};

template <>
struct JsonCodec<QUuid> {
    static QJsonValue encode(const QUuid& value) { return nimbra::uuidText(value); }
    static nimbra::json::Decoded<QUuid> decode(const QJsonValue& json)
    {
        auto uuid = json.isString() ? nimbra::parseUuid(json.toString()) : std::nullopt;
        if (!uuid)
            return std::unexpected(nimbra::json::invalidValue(u""));
        return *uuid;
    }
};

template <>
struct JsonCodec<QJsonObject> {
    static QJsonValue encode(const QJsonObject& value) { return value; }
    static nimbra::json::Decoded<QJsonObject> decode(const QJsonValue& json)
    {
        if (!json.isObject())
            return std::unexpected(nimbra::json::wrongType(u""));
        return json.toObject();
    }
};

template <typename T>
struct JsonCodec<std::optional<T>> {
    static QJsonValue encode(const std::optional<T>& value)
    {
        return value ? JsonCodec<T>::encode(*value) : QJsonValue(QJsonValue::Null);
    }
    static nimbra::json::Decoded<std::optional<T>> decode(const QJsonValue& json)
    {
        if (json.isNull() || json.isUndefined())
            return std::optional<T>();
        auto value = JsonCodec<T>::decode(json);
        if (!value)
            return std::unexpected(value.error());
        return std::optional<T>(std::move(*value));
    }
};

template <typename T>
struct JsonCodec<QList<T>> {
    static QJsonValue encode(const QList<T>& values)
    {
        QJsonArray array;
        for (const T& value : values)
            array.append(JsonCodec<T>::encode(value));
        return array;
    }
    // The whole list fails with its first unreadable element; element-wise reading is the store's.
    static nimbra::json::Decoded<QList<T>> decode(const QJsonValue& json)
    {
        if (!json.isArray())
            return std::unexpected(nimbra::json::wrongType(u""));
        const QJsonArray array = json.toArray();
        QList<T> values;
        values.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            auto value = JsonCodec<T>::decode(array.at(i));
            if (!value)
                return std::unexpected(nimbra::json::nested(value.error(), i));
            values.append(std::move(*value));
        }
        return values;
    }
};

// Maps keyed by identifiers are one flat array alternating the UUID text and the value.
template <typename T>
struct JsonCodec<QMap<QUuid, T>> {
    static QJsonValue encode(const QMap<QUuid, T>& map)
    {
        QJsonArray array;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            array.append(nimbra::uuidText(it.key()));
            array.append(JsonCodec<T>::encode(it.value()));
        }
        return array;
    }
    static nimbra::json::Decoded<QMap<QUuid, T>> decode(const QJsonValue& json)
    {
        if (!json.isArray() || json.toArray().size() % 2 != 0)
            return std::unexpected(nimbra::json::wrongType(u""));
        const QJsonArray array = json.toArray();
        QMap<QUuid, T> map;
        for (qsizetype i = 0; i < array.size(); i += 2) {
            auto key = JsonCodec<QUuid>::decode(array.at(i));
            if (!key)
                return std::unexpected(nimbra::json::nested(key.error(), i));
            auto value = JsonCodec<T>::decode(array.at(i + 1));
            if (!value)
                return std::unexpected(nimbra::json::nested(value.error(), i + 1));
            map.insert(*key, std::move(*value));
        }
        return map;
    }
};

} // namespace orlentis
