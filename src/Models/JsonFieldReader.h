#pragma once

#include "NimbraCore/Json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace orlentis {

// Reads the fields of one JSON object into a record, keeping the first failure. A JSON null
// counts as absent. `required` fails on an absent key; `optional` leaves the target absent;
// `defaulted` keeps the target's current value (the record's default) when the key is absent.
// Once a read has failed, later reads do nothing, so a decoder reads straight down its fields
// and checks once at the end.
class JsonFieldReader {
public:
    explicit JsonFieldReader(const QJsonObject& object) : m_object(object) {}

    template <typename T>
    void required(QStringView key, T& target)
    {
        std::optional<T> value;
        optional(key, value);
        if (!m_error && !value)
            m_error = nimbra::json::missing(key);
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
            fail(nimbra::json::invalidValue(key));
    }

    template <typename Enum, typename FromRawValue>
    void required(QStringView key, Enum& target, FromRawValue fromRawValue)
    {
        if (!m_error && nimbra::json::isAbsent(m_object, key))
            m_error = nimbra::json::missing(key);
        defaulted(key, target, fromRawValue);
    }

    void optional(QStringView key, std::optional<QString>& target) { take(nimbra::json::optionalString(m_object, key), target); }
    void optional(QStringView key, std::optional<bool>& target) { take(nimbra::json::optionalBool(m_object, key), target); }
    void optional(QStringView key, std::optional<double>& target) { take(nimbra::json::optionalDouble(m_object, key), target); }
    void optional(QStringView key, std::optional<std::int64_t>& target) { take(nimbra::json::optionalInt(m_object, key), target); }
    void optional(QStringView key, std::optional<QUuid>& target) { take(nimbra::json::optionalUuid(m_object, key), target); }
    void optional(QStringView key, std::optional<nimbra::Date>& target) { take(nimbra::json::optionalDate(m_object, key), target); }
    void optional(QStringView key, std::optional<QJsonArray>& target) { take(nimbra::json::optionalArray(m_object, key), target); }
    void optional(QStringView key, std::optional<QJsonObject>& target) { take(nimbra::json::optionalObject(m_object, key), target); }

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
                m_error = nimbra::json::nested(nimbra::json::nested(nimbra::json::wrongType(u""), i), key);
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
            m_error = nimbra::json::nested(decoded.error(), key);
            return;
        }
        target = std::move(*decoded);
    }

    // Records a failure found by the decoder itself (an unknown raw value, say).
    void fail(nimbra::json::DecodeError error)
    {
        if (!m_error)
            m_error = std::move(error);
    }

    bool ok() const { return !m_error; }
    const std::optional<nimbra::json::DecodeError>& error() const { return m_error; }

    template <typename Record>
    nimbra::json::Decoded<Record> finish(Record record) const
    {
        if (m_error)
            return std::unexpected(*m_error);
        return record;
    }

private:
    template <typename T>
    void take(nimbra::json::Decoded<std::optional<T>> value, std::optional<T>& target)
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
    std::optional<nimbra::json::DecodeError> m_error;
};

} // namespace orlentis
