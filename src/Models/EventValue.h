#pragma once

#include "NimbraCore/Json.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <expected>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace orlentis {

// The JSON-like tree in which an event carries its source, keys, payload and native message.
// Rule conditions and action templates address values inside it by field paths.
class EventValue {
public:
    enum class Kind { null, boolean, number, string, array, object };
    using Array = std::vector<EventValue>;
    using Object = std::map<QString, EventValue>;

    EventValue() = default;
    EventValue(std::nullptr_t) {}
    EventValue(bool value) : m_value(value) {}
    EventValue(double value) : m_value(value) {}
    EventValue(int value) : m_value(static_cast<double>(value)) {}
    EventValue(QString value) : m_value(std::move(value)) {}
    EventValue(const char* value) : m_value(QString::fromUtf8(value)) {}
    EventValue(Array value) : m_value(std::move(value)) {}
    EventValue(Object value) : m_value(std::move(value)) {}

    Kind kind() const { return static_cast<Kind>(m_value.index()); }
    bool isNull() const { return kind() == Kind::null; }
    const bool* boolValue() const { return std::get_if<bool>(&m_value); }
    const double* numberValue() const { return std::get_if<double>(&m_value); }
    const QString* string() const { return std::get_if<QString>(&m_value); }
    const Array* array() const { return std::get_if<Array>(&m_value); }
    const Object* object() const { return std::get_if<Object>(&m_value); }

    // An object's member under exactly `key`; absent for any other case.
    std::optional<EventValue> operator[](const QString& key) const;
    // The text of a scalar: "true"/"false", the string, or the number (integral ones without a
    // fraction); absent for null, arrays and objects.
    std::optional<QString> stringValue() const;
    // Resolves a dotted ("a.b.0"), pointer ("/a/b") or fragment ("#/a%20b") path.
    std::optional<EventValue> value(const QString& path) const;
    // Paths a user can pick below this value, bounded for large payloads.
    QStringList fieldPaths(const QString& prefix = QString()) const;

    // Fails only on a NaN or an infinity, which JSON cannot hold.
    std::expected<QJsonValue, nimbra::json::DecodeError> toJson() const;
    // Every JSON value reads; integers become doubles. An undefined value fails.
    static nimbra::json::Decoded<EventValue> fromJson(const QJsonValue& json);
    // Compact JSON with sorted keys and unescaped slashes; "null" when the tree holds a non-finite number.
    QString jsonString() const;

    bool operator==(const EventValue&) const = default;

private:
    std::variant<std::monostate, bool, double, QString, Array, Object> m_value;
};

// Builds the text form of a field path from its components: dotted when every component is an
// identifier or a run of digits, otherwise the escaped fragment form.
QString eventFieldPathText(const QStringList& components);

} // namespace orlentis
