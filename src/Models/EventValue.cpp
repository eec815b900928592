#include "Models/EventValue.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>

#include <charconv>
#include <cmath>
#include <limits>

namespace orlentis {

namespace {

constexpr qsizetype kMaxListedItems = 16;
constexpr qsizetype kMaxListedKeys = 128;
constexpr qsizetype kMaxListedPaths = 512;

QString numberText(double number)
{
    char buffer[400];
    std::to_chars_result result;
    if (number == std::round(number)) // integral, infinities included
        result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed, 0);
    else
        result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

std::optional<qsizetype> arrayIndex(const QString& component, qsizetype count)
{
    const QByteArray text = component.toLatin1();
    if (component.isEmpty() || text.size() != component.size())
        return std::nullopt;
    const char* begin = text.constData();
    const char* end = begin + text.size();
    if (*begin == '+' || *begin == '-') {
        if (text.size() == 1 || !std::isdigit(static_cast<unsigned char>(begin[1])))
            return std::nullopt;
        if (*begin == '+')
            ++begin;
    }
    std::int64_t index = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, index);
    if (ec != std::errc() || ptr != end || index < 0 || index >= count)
        return std::nullopt;
    return static_cast<qsizetype>(index);
}

std::optional<QStringList> pathComponents(const QString& path)
{
    QString text = path;
    if (text.startsWith(u"#/")) {
        const QByteArray encoded = text.mid(1).toUtf8();
        QByteArray decoded;
        for (qsizetype i = 0; i < encoded.size(); ++i) {
            if (encoded[i] != '%') {
                decoded.append(encoded[i]);
                continue;
            }
            if (i + 2 >= encoded.size() || !std::isxdigit(static_cast<unsigned char>(encoded[i + 1]))
                || !std::isxdigit(static_cast<unsigned char>(encoded[i + 2])))
                return std::nullopt;
            decoded.append(static_cast<char>(QByteArray::fromHex(encoded.mid(i + 1, 2)).at(0)));
            i += 2;
        }
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8.decode(decoded);
        if (utf8.hasError())
            return std::nullopt;
    }
    if (text.startsWith(u'/')) {
        QStringList components = text.mid(1).split(u'/', Qt::KeepEmptyParts);
        for (QString& component : components)
            component = component.replace(QStringLiteral("~1"), QStringLiteral("/")).replace(QStringLiteral("~0"), QStringLiteral("~"));
        return components;
    }
    return text.split(u'.', Qt::SkipEmptyParts);
}

bool isPlainComponent(const QString& component)
{
    static const QRegularExpression pattern(QStringLiteral("^(?:[A-Za-z_][A-Za-z_0-9]*|[0-9]+)$"));
    return pattern.match(component).hasMatch();
}

void collectPaths(const EventValue& value, QStringList& components, QStringList& out)
{
    if (const auto* array = value.array()) {
        if (!components.isEmpty())
            out.append(eventFieldPathText(components));
        const qsizetype count = std::min<qsizetype>(qsizetype(array->size()), kMaxListedItems);
        for (qsizetype i = 0; i < count; ++i) {
            components.append(QString::number(i));
            collectPaths((*array)[size_t(i)], components, out);
            components.removeLast();
        }
    } else if (const auto* object = value.object()) {
        QStringList own;
        qsizetype keys = 0;
        for (const auto& [key, member] : *object) {
            if (keys++ == kMaxListedKeys)
                break;
            components.append(key);
            collectPaths(member, components, own);
            components.removeLast();
        }
        if (own.size() > kMaxListedPaths)
            own.resize(kMaxListedPaths);
        out.append(own);
    } else if (!components.isEmpty()) {
        out.append(eventFieldPathText(components));
    }
}

} // namespace

std::optional<EventValue> EventValue::operator[](const QString& key) const
{
    const Object* members = object();
    if (!members)
        return std::nullopt;
    const auto it = members->find(key);
    if (it == members->end())
        return std::nullopt;
    return it->second;
}

std::optional<QString> EventValue::stringValue() const
{
    if (const bool* flag = boolValue())
        return *flag ? QStringLiteral("true") : QStringLiteral("false");
    if (const QString* text = string())
        return *text;
    if (const double* number = numberValue())
        return numberText(*number);
    return std::nullopt;
}

std::optional<EventValue> EventValue::value(const QString& path) const
{
    const std::optional<QStringList> components = pathComponents(path);
    if (!components)
        return std::nullopt;
    const EventValue* current = this;
    for (const QString& component : *components) {
        if (const Object* members = current->object()) {
            const auto it = members->find(component);
            if (it == members->end())
                return std::nullopt;
            current = &it->second;
        } else if (const Array* items = current->array()) {
            const auto index = arrayIndex(component, qsizetype(items->size()));
            if (!index)
                return std::nullopt;
            current = &(*items)[size_t(*index)];
        } else {
            return std::nullopt;
        }
    }
    return *current;
}

QStringList EventValue::fieldPaths(const QString& prefix) const
{
    QStringList components = prefix.isEmpty() ? QStringList() : prefix.split(u'.', Qt::KeepEmptyParts);
    QStringList paths;
    collectPaths(*this, components, paths);
    if (paths.size() > kMaxListedPaths)
        paths.resize(kMaxListedPaths);
    return paths;
}

std::expected<QJsonValue, nimbra::json::DecodeError> EventValue::toJson() const
{
    switch (kind()) {
    case Kind::null:
        return QJsonValue(QJsonValue::Null);
    case Kind::boolean:
        return QJsonValue(*boolValue());
    case Kind::number:
        if (!std::isfinite(*numberValue()))
            return std::unexpected(nimbra::json::invalidValue(u""));
        return QJsonValue(*numberValue());
    case Kind::string:
        return QJsonValue(*string());
    case Kind::array: {
        QJsonArray json;
        for (const EventValue& item : *array()) {
            auto written = item.toJson();
            if (!written)
                return written;
            json.append(*written);
        }
        return json;
    }
    case Kind::object: {
        QJsonObject json;
        for (const auto& [key, member] : *object()) {
            auto written = member.toJson();
            if (!written)
                return std::unexpected(nimbra::json::nested(written.error(), key));
            json.insert(key, *written);
        }
        return json;
    }
    }
    return QJsonValue(QJsonValue::Null);
}

nimbra::json::Decoded<EventValue> EventValue::fromJson(const QJsonValue& json)
{
    switch (json.type()) {
    case QJsonValue::Null:
        return EventValue();
    case QJsonValue::Bool:
        return EventValue(json.toBool());
    case QJsonValue::Double:
        return EventValue(json.toDouble());
    case QJsonValue::String:
        return EventValue(json.toString());
    case QJsonValue::Array: {
        const QJsonArray items = json.toArray();
        Array array;
        array.reserve(size_t(items.size()));
        for (qsizetype i = 0; i < items.size(); ++i) {
            auto item = fromJson(items.at(i));
            if (!item)
                return std::unexpected(nimbra::json::nested(item.error(), i));
            array.push_back(std::move(*item));
        }
        return EventValue(std::move(array));
    }
    case QJsonValue::Object: {
        const QJsonObject members = json.toObject();
        Object object;
        for (auto it = members.begin(); it != members.end(); ++it) {
            auto member = fromJson(it.value());
            if (!member)
                return std::unexpected(nimbra::json::nested(member.error(), it.key()));
            object.emplace(it.key(), std::move(*member));
        }
        return EventValue(std::move(object));
    }
    case QJsonValue::Undefined:
        break;
    }
    return std::unexpected(nimbra::json::wrongType(u""));
}

QString EventValue::jsonString() const
{
    const auto json = toJson();
    if (!json)
        return QStringLiteral("null");
    const auto bytes = nimbra::json::write(*json, nimbra::json::WriteOptions{.sortKeys = true, .escapeSlashes = false});
    return bytes ? QString::fromUtf8(*bytes) : QStringLiteral("null");
}

QString eventFieldPathText(const QStringList& components)
{
    if (std::all_of(components.begin(), components.end(), isPlainComponent))
        return components.join(u'.');
    QStringList escaped;
    for (QString component : components) {
        component.replace(QStringLiteral("~"), QStringLiteral("~0")).replace(QStringLiteral("/"), QStringLiteral("~1"));
        escaped.append(QString::fromLatin1(QUrl::toPercentEncoding(component, "~")));
    }
    return QStringLiteral("#/") + escaped.join(u'/');
}

} // namespace orlentis
