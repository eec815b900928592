#include "CameraPersistence/CanonicalValue.h"

#include "NimbraCore/ExactJsonValue.h"

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace orlentis {

// Builds the comparison form from the strict core reader's tree: numbers normalized to one
// text per value, null members dropped.
class CanonicalJsonReader {
public:
    static std::optional<CanonicalValue> convert(const nimbra::json::ExactJsonValue& json)
    {
        using Kind = nimbra::json::ExactJsonValue::Kind;
        switch (json.kind()) {
        case Kind::null:
            return CanonicalValue();
        case Kind::boolean:
            return CanonicalValue::boolean(json.boolValue());
        case Kind::string:
            return CanonicalValue::string(json.stringValue().toStdString());
        case Kind::number:
            return number(json.numberText());
        case Kind::array: {
            CanonicalValue value;
            value.m_kind = CanonicalValue::Kind::array;
            for (const auto& element : json.elements()) {
                auto converted = convert(element);
                if (!converted)
                    return std::nullopt;
                value.m_elements.push_back(std::move(*converted));
            }
            return value;
        }
        case Kind::object: {
            CanonicalValue value;
            value.m_kind = CanonicalValue::Kind::object;
            for (const auto& [name, member] : json.members()) {
                auto converted = convert(member);
                if (!converted)
                    return std::nullopt;
                // Null members mean the same as missing ones.
                if (converted->kind() != CanonicalValue::Kind::null)
                    value.m_members.insert_or_assign(name.toStdString(), std::move(*converted));
            }
            return value;
        }
        }
        return std::nullopt;
    }

private:
    // Whether a well-formed JSON number with a non-zero digit is below 1 in magnitude: written as
    // 0.d1d2... x 10^e with d1 non-zero, whether e <= 0. Tells underflow from overflow.
    static bool belowOne(std::string_view text)
    {
        std::size_t at = text.starts_with('-') ? 1 : 0;
        std::int64_t scale = 0;
        bool leading = true; // still in the zeros before the first non-zero digit
        bool fraction = false;
        for (; at < text.size() && text[at] != 'e' && text[at] != 'E'; ++at) {
            if (text[at] == '.') {
                fraction = true;
            } else if (leading && text[at] == '0') {
                if (fraction)
                    --scale;
            } else {
                leading = false;
                if (!fraction)
                    ++scale;
            }
        }
        std::int64_t exponent = 0;
        if (at < text.size()) {
            ++at;
            const bool negative = text[at] == '-';
            if (text[at] == '+' || text[at] == '-')
                ++at;
            for (; at < text.size(); ++at)
                exponent = std::min<std::int64_t>(exponent * 10 + (text[at] - '0'), 1'000'000'000);
            if (negative)
                exponent = -exponent;
        }
        return scale + exponent <= 0;
    }

    // One text for every number that means the same: exact integers within 64 bits, else the
    // shortest text of the nearest double.
    static std::optional<CanonicalValue> number(const std::string& text)
    {
        const char* start = text.data();
        const char* end = start + text.size();
        const bool integral = text.find_first_of(".eE") == std::string::npos;
        char buffer[32];
        if (integral) {
            std::int64_t whole = 0;
            const auto [at, ec] = std::from_chars(start, end, whole);
            if (ec == std::errc() && at == end) {
                const auto [out, ec2] = std::to_chars(buffer, buffer + sizeof buffer, whole);
                return CanonicalValue::number(std::string(buffer, out));
            }
        }
        double number = 0;
        const auto [at, ec] = std::from_chars(start, end, number);
        if (ec == std::errc::result_out_of_range && at == end && belowOne(text))
            return CanonicalValue::number("0"); // too small for a double: its nearest double is zero
        if (ec != std::errc() || at != end || !std::isfinite(number))
            return std::nullopt;
        if (std::trunc(number) == number && std::fabs(number) < 9007199254740992.0) {
            const auto [out, ec2] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(number));
            return CanonicalValue::number(std::string(buffer, out));
        }
        const auto [out, ec2] = std::to_chars(buffer, buffer + sizeof buffer, number);
        return CanonicalValue::number(std::string(buffer, out));
    }
};

CanonicalValue CanonicalValue::boolean(bool value)
{
    CanonicalValue result;
    result.m_kind = Kind::boolean;
    result.m_bool = value;
    return result;
}

CanonicalValue CanonicalValue::number(std::string text)
{
    CanonicalValue result;
    result.m_kind = Kind::number;
    result.m_text = std::move(text);
    return result;
}

CanonicalValue CanonicalValue::string(std::string utf8)
{
    CanonicalValue result;
    result.m_kind = Kind::string;
    result.m_text = std::move(utf8);
    return result;
}

std::optional<CanonicalValue> CanonicalValue::read(QByteArrayView bytes)
{
    // A repeated name keeps the last value, as other devices' readers do.
    const auto json = nimbra::json::ExactJsonValue::read(
        bytes, {.maximumDepth = maximumDepth, .duplicateKeys = nimbra::json::ExactJsonValue::DuplicateKeys::lastWins});
    if (!json)
        return std::nullopt;
    return CanonicalJsonReader::convert(*json);
}

namespace {

std::vector<QString> pathComponents(const QString& path)
{
    std::vector<QString> components;
    for (const QString& piece : path.split(QLatin1Char('.'), Qt::SkipEmptyParts))
        components.push_back(piece);
    return components;
}

void appendQuoted(QByteArray& out, const std::string& utf8)
{
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            out.append("\\\\");
        } else if (c == '"') {
            out.append("\\\"");
        } else if (c < 0x20) {
            out.append("\\u00");
            out.append(hex[c >> 4]);
            out.append(hex[c & 0xF]);
        } else {
            out.append(ch);
        }
    }
    out.append('"');
}

bool bytesLess(const QByteArray& a, const QByteArray& b)
{
    const int order = std::memcmp(a.constData(), b.constData(), size_t(std::min(a.size(), b.size())));
    return order != 0 ? order < 0 : a.size() < b.size();
}

} // namespace

template <typename Visit>
void CanonicalValue::forEachTarget(const std::vector<QString>& components, size_t from, Visit&& visit)
{
    if (from == components.size()) {
        visit(*this);
        return;
    }
    const QString& component = components[from];
    if (m_kind == Kind::object) {
        const auto it = m_members.find(component.toStdString());
        if (it != m_members.end())
            it->second.forEachTarget(components, from + 1, visit);
    } else if (m_kind == Kind::array && component == QLatin1String("*")) {
        for (CanonicalValue& element : m_elements)
            element.forEachTarget(components, from + 1, visit);
    }
}

void CanonicalValue::apply(const Operation& operation)
{
    std::vector<QString> components = pathComponents(operation.path);
    switch (operation.kind) {
    case Operation::Kind::remove: {
        if (components.empty())
            return;
        const std::string name = components.back().toStdString();
        components.pop_back();
        forEachTarget(components, 0, [&](CanonicalValue& target) {
            if (target.m_kind == Kind::object)
                target.m_members.erase(name);
        });
        return;
    }
    case Operation::Kind::unordered:
        forEachTarget(components, 0, [](CanonicalValue& target) {
            if (target.m_kind != Kind::array)
                return;
            std::vector<std::pair<QByteArray, CanonicalValue>> keyed;
            for (CanonicalValue& element : target.m_elements)
                keyed.emplace_back(element.canonicalJson(), std::move(element));
            std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return bytesLess(a.first, b.first); });
            target.m_elements.clear();
            for (auto& [key, element] : keyed)
                target.m_elements.push_back(std::move(element));
        });
        return;
    case Operation::Kind::unorderedPairs:
        forEachTarget(components, 0, [](CanonicalValue& target) {
            if (target.m_kind != Kind::array || target.m_elements.size() % 2 != 0)
                return;
            std::vector<std::pair<QByteArray, size_t>> keyed;
            for (size_t i = 0; i < target.m_elements.size(); i += 2) {
                QByteArray key("[");
                target.m_elements[i].append(key);
                key.append(',');
                target.m_elements[i + 1].append(key);
                key.append(']');
                keyed.emplace_back(std::move(key), i);
            }
            std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return bytesLess(a.first, b.first); });
            std::vector<CanonicalValue> sorted;
            sorted.reserve(target.m_elements.size());
            for (const auto& [key, index] : keyed) {
                sorted.push_back(std::move(target.m_elements[index]));
                sorted.push_back(std::move(target.m_elements[index + 1]));
            }
            target.m_elements = std::move(sorted);
        });
        return;
    }
}

bool CanonicalValue::isEmpty() const
{
    switch (m_kind) {
    case Kind::null:
        return true;
    case Kind::array:
        return m_elements.empty();
    case Kind::object:
        return std::all_of(m_members.begin(), m_members.end(), [](const auto& member) { return member.second.isEmpty(); });
    default:
        return false;
    }
}

void CanonicalValue::append(QByteArray& out) const
{
    switch (m_kind) {
    case Kind::null:
        out.append("null");
        return;
    case Kind::boolean:
        out.append(m_bool ? "true" : "false");
        return;
    case Kind::number:
        out.append(m_text.data(), qsizetype(m_text.size()));
        return;
    case Kind::string:
        appendQuoted(out, m_text);
        return;
    case Kind::array: {
        out.append('[');
        bool first = true;
        for (const CanonicalValue& element : m_elements) {
            if (!first)
                out.append(',');
            first = false;
            element.append(out);
        }
        out.append(']');
        return;
    }
    case Kind::object: {
        out.append('{');
        bool first = true;
        for (const auto& [name, value] : m_members) {
            if (!first)
                out.append(',');
            first = false;
            appendQuoted(out, name);
            out.append(':');
            value.append(out);
        }
        out.append('}');
        return;
    }
    }
}

QByteArray CanonicalValue::canonicalJson() const
{
    QByteArray out;
    append(out);
    return out;
}

} // namespace orlentis
