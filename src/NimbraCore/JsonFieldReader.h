#pragma once

#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace nimbra::json {

// Reads the fields of one JSON object in order and keeps the first failure, so a record's decoder
// lists its fields once, top to bottom. After a failure every read returns an empty value.
class FieldReader {
public:
    explicit FieldReader(const QJsonObject& object) : m_object(object) {}

    QString requiredString(QStringView key);
    std::optional<QString> optionalString(QStringView key);
    std::optional<bool> optionalBool(QStringView key);
    Date requiredDate(QStringView key);
    // A list whose every element is a string; an empty list is valid.
    QStringList requiredStringList(QStringView key);
    // A string that reads as a URL (RFC 3986 reference, not empty).
    std::optional<QUrl> optionalURL(QStringView key);

    // A nested record decoded by `Record::fromJson(const QJsonObject&)`.
    template <typename Record>
    Record requiredRecord(QStringView key)
    {
        return take<Record>(json::requiredObject(m_object, key), key).value_or(Record{});
    }
    template <typename Record>
    std::optional<Record> optionalRecord(QStringView key)
    {
        const auto object = json::optionalObject(m_object, key);
        if (!keep(object) || !*object)
            return std::nullopt;
        return take<Record>(**object, key);
    }

    const std::optional<DecodeError>& error() const { return m_error; }
    // The decoded record, or the first failure.
    template <typename Record>
    Decoded<Record> finish(Record record) const
    {
        if (m_error)
            return std::unexpected(*m_error);
        return record;
    }

private:
    void fail(DecodeError error)
    {
        if (!m_error)
            m_error = std::move(error);
    }
    template <typename T>
    bool keep(const Decoded<T>& decoded)
    {
        if (!decoded)
            fail(decoded.error());
        return decoded && !m_error;
    }
    template <typename Record>
    std::optional<Record> take(const Decoded<QJsonObject>& object, QStringView key)
    {
        if (!keep(object))
            return std::nullopt;
        auto record = Record::fromJson(*object);
        if (!record) {
            fail(nested(record.error(), key));
            return std::nullopt;
        }
        return std::move(*record);
    }
    template <typename T>
    T valueOf(const Decoded<T>& decoded)
    {
        return keep(decoded) ? *decoded : T{};
    }

    const QJsonObject& m_object;
    std::optional<DecodeError> m_error;
};

} // namespace nimbra::json
