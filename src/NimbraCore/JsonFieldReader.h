#pragma once

#include "NimbraCore/Json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace nimbra::json {

// Reads the fields of one JSON object into a record, keeping the first failure. A JSON null
// counts as absent. `required` fails on an absent key; `optional` leaves the target absent;
// `defaulted` keeps the target's current value (the record's default) when the key is absent.
// Once a read has failed, later reads do nothing, so a decoder reads straight down its fields
// and checks once at the end.
class FieldReader {
public:
    explicit FieldReader(const QJsonObject& object) : m_object(object) {}

    template <typename T>
    void required(QStringView key, T& target)
    {
        std::optional<T> value;
        optional(key, value);
        if (!m_error && !value)
            m_error = missing(key);
        if (value)
            target = std::move(*value);
    }

    template <typename T>
    void defaulted(QStringView key, T& target)
    {
        std::optional<T> value;
        optional(key, value);
        if (value)
            target = std::move(*value);
    }

    // An enumeration stored as its raw text; a text that is none of the raw values fails.
    template <typename Enum, typename FromRawValue>
    void defaulted(QStringView key, Enum& target, FromRawValue fromRawValue)
    {
        std::optional<QString> text;
        optional(key, text);
        if (!text)
            return;
        if (const std::optional<Enum> value = fromRawValue(*text))
            target = *value;
        else
            fail(invalidValue(key));
    }

    template <typename Enum, typename FromRawValue>
    void required(QStringView key, Enum& target, FromRawValue fromRawValue)
    {
        if (!m_error && isAbsent(m_object, key))
            m_error = missing(key);
        defaulted(key, target, fromRawValue);
    }

    void optional(QStringView key, std::optional<QString>& target) { take(json::optionalString(m_object, key), target); }
    void optional(QStringView key, std::optional<bool>& target) { take(json::optionalBool(m_object, key), target); }
    void optional(QStringView key, std::optional<double>& target) { take(json::optionalDouble(m_object, key), target); }
    void optional(QStringView key, std::optional<std::int64_t>& target) { take(json::optionalInt(m_object, key), target); }
    void optional(QStringView key, std::optional<QUuid>& target) { take(json::optionalUuid(m_object, key), target); }
    void optional(QStringView key, std::optional<nimbra::Date>& target) { take(json::optionalDate(m_object, key), target); }
    void optional(QStringView key, std::optional<QJsonArray>& target) { take(json::optionalArray(m_object, key), target); }
    void optional(QStringView key, std::optional<QJsonObject>& target) { take(json::optionalObject(m_object, key), target); }

    // An array whose every element is a string.
    void optional(QStringView key, std::optional<QStringList>& target)
    {
        std::optional<QJsonArray> array;
        optional(key, array);
        if (m_error || !array)
            return;
        QStringList texts;
        for (qsizetype i = 0; i < array->size(); ++i) {
            if (!array->at(i).isString()) {
                m_error = nested(nested(wrongType(u""), i), key);
                return;
            }
            texts.append(array->at(i).toString());
        }
        target = std::move(texts);
    }

    // A nested record decoded by its own `fromJson`; its failure path is prefixed with `key`.
    template <typename Record>
        requires requires(const QJsonObject& o) { Record::fromJson(o); }
    void optional(QStringView key, std::optional<Record>& target)
    {
        std::optional<QJsonObject> object;
        optional(key, object);
        if (m_error || !object)
            return;
        auto decoded = Record::fromJson(*object);
        if (!decoded) {
            m_error = nested(decoded.error(), key);
            return;
        }
        target = std::move(*decoded);
    }

    // Value-returning forms of the reads above; after a failure they return an empty value.
    QString requiredString(QStringView key) { return requiredValue<QString>(key); }
    std::optional<QString> optionalString(QStringView key) { return optionalValue<QString>(key); }
    std::optional<bool> optionalBool(QStringView key) { return optionalValue<bool>(key); }
    Date requiredDate(QStringView key) { return requiredValue<Date>(key); }
    QStringList requiredStringList(QStringView key) { return requiredValue<QStringList>(key); }
    // A string that reads as a URL (an RFC 3986 reference, not empty).
    std::optional<QUrl> optionalURL(QStringView key);
    template <typename Record>
    Record requiredRecord(QStringView key)
    {
        return requiredValue<Record>(key);
    }
    template <typename Record>
    std::optional<Record> optionalRecord(QStringView key)
    {
        return optionalValue<Record>(key);
    }

    // Records a failure found by the decoder itself (an unknown raw value, say).
    void fail(DecodeError error)
    {
        if (!m_error)
            m_error = std::move(error);
    }

    bool ok() const { return !m_error; }
    const std::optional<DecodeError>& error() const { return m_error; }

    template <typename Record>
    Decoded<Record> finish(Record record) const
    {
        if (m_error)
            return std::unexpected(*m_error);
        return record;
    }

private:
    template <typename T>
    T requiredValue(QStringView key)
    {
        T value{};
        required(key, value);
        return value;
    }
    template <typename T>
    std::optional<T> optionalValue(QStringView key)
    {
        std::optional<T> value;
        optional(key, value);
        return value;
    }

    template <typename T>
    void take(Decoded<std::optional<T>> value, std::optional<T>& target)
    {
        if (m_error)
            return;
        if (!value) {
            m_error = value.error();
            return;
        }
        target = std::move(*value);
    }

    const QJsonObject& m_object;
    std::optional<DecodeError> m_error;
};

} // namespace nimbra::json
