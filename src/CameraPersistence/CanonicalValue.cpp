#include "CameraPersistence/CanonicalValue.h"

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace orlentis {

// A strict RFC 8259 reader: exact integer digits survive (Qt's reader keeps only doubles).
class CanonicalJsonReader {
public:
    explicit CanonicalJsonReader(QByteArrayView bytes)
        : m_at(bytes.data())
        , m_end(bytes.data() + bytes.size())
    {
    }

    std::optional<CanonicalValue> document()
    {
        CanonicalValue value;
        skipSpace();
        if (!readValue(value, 0))
            return std::nullopt;
        skipSpace();
        if (m_at != m_end)
            return std::nullopt;
        return value;
    }

private:
    void skipSpace()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r'))
            ++m_at;
    }

    bool literal(const char* word)
    {
        const size_t length = std::char_traits<char>::length(word);
        if (size_t(m_end - m_at) < length || std::char_traits<char>::compare(m_at, word, length) != 0)
            return false;
        m_at += length;
        return true;
    }

    bool readValue(CanonicalValue& value, int depth)
    {
        if (m_at == m_end || depth > CanonicalValue::maximumDepth)
            return false;
        switch (*m_at) {
        case 'n':
            value = CanonicalValue();
            return literal("null");
        case 't':
            value = CanonicalValue::boolean(true);
            return literal("true");
        case 'f':
            value = CanonicalValue::boolean(false);
            return literal("false");
        case '"': {
            std::string text;
            if (!readString(text))
                return false;
            value = CanonicalValue::string(std::move(text));
            return true;
        }
        case '[':
            return readArray(value, depth);
        case '{':
            return readObject(value, depth);
        default:
            return readNumber(value);
        }
    }

    bool readArray(CanonicalValue& value, int depth)
    {
        ++m_at;
        value = CanonicalValue();
        value.m_kind = CanonicalValue::Kind::array;
        skipSpace();
        if (m_at != m_end && *m_at == ']') {
            ++m_at;
            return true;
        }
        for (;;) {
            skipSpace();
            CanonicalValue element;
            if (!readValue(element, depth + 1))
                return false;
            value.m_elements.push_back(std::move(element));
            skipSpace();
            if (m_at == m_end)
                return false;
            if (*m_at == ']') {
                ++m_at;
                return true;
            }
            if (*m_at++ != ',')
                return false;
        }
    }

    bool readObject(CanonicalValue& value, int depth)
    {
        ++m_at;
        value = CanonicalValue();
        value.m_kind = CanonicalValue::Kind::object;
        skipSpace();
        if (m_at != m_end && *m_at == '}') {
            ++m_at;
            return true;
        }
        for (;;) {
            skipSpace();
            std::string name;
            if (m_at == m_end || *m_at != '"' || !readString(name))
                return false;
            skipSpace();
            if (m_at == m_end || *m_at++ != ':')
                return false;
            skipSpace();
            CanonicalValue member;
            if (!readValue(member, depth + 1))
                return false;
            // Null members mean the same as missing ones; a repeated name keeps the last value.
            if (member.kind() == CanonicalValue::Kind::null)
                value.m_members.erase(name);
            else
                value.m_members.insert_or_assign(std::move(name), std::move(member));
            skipSpace();
            if (m_at == m_end)
                return false;
            if (*m_at == '}') {
                ++m_at;
                return true;
            }
            if (*m_at++ != ',')
                return false;
        }
    }

    static void appendUtf8(std::string& out, char32_t scalar)
    {
        if (scalar < 0x80) {
            out += char(scalar);
        } else if (scalar < 0x800) {
            out += char(0xC0 | (scalar >> 6));
            out += char(0x80 | (scalar & 0x3F));
        } else if (scalar < 0x10000) {
            out += char(0xE0 | (scalar >> 12));
            out += char(0x80 | ((scalar >> 6) & 0x3F));
            out += char(0x80 | (scalar & 0x3F));
        } else {
            out += char(0xF0 | (scalar >> 18));
            out += char(0x80 | ((scalar >> 12) & 0x3F));
            out += char(0x80 | ((scalar >> 6) & 0x3F));
            out += char(0x80 | (scalar & 0x3F));
        }
    }

    bool readHex4(char32_t& unit)
    {
        if (m_end - m_at < 4)
            return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *m_at++;
            unit <<= 4;
            if (c >= '0' && c <= '9')
                unit |= char32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                unit |= char32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                unit |= char32_t(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    // Copies one raw UTF-8 sequence after checking it is well formed (no overlongs, no surrogates).
    bool copyUtf8(std::string& out)
    {
        const auto lead = static_cast<unsigned char>(*m_at);
        int length = 0;
        char32_t scalar = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            scalar = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            scalar = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            scalar = lead & 0x07;
        } else {
            return false;
        }
        if (m_end - m_at < length)
            return false;
        for (int i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(m_at[i]);
            if ((next & 0xC0) != 0x80)
                return false;
            scalar = (scalar << 6) | (next & 0x3F);
        }
        if ((length == 3 && scalar < 0x800) || (length == 4 && (scalar < 0x10000 || scalar > 0x10FFFF))
            || (scalar >= 0xD800 && scalar <= 0xDFFF))
            return false;
        out.append(m_at, size_t(length));
        m_at += length;
        return true;
    }

    bool readString(std::string& out)
    {
        ++m_at; // opening quote
        while (m_at != m_end) {
            const auto c = static_cast<unsigned char>(*m_at);
            if (c == '"') {
                ++m_at;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c >= 0x80) {
                if (!copyUtf8(out))
                    return false;
                continue;
            }
            ++m_at;
            if (c != '\\') {
                out += char(c);
                continue;
            }
            if (m_at == m_end)
                return false;
            switch (*m_at++) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                char32_t unit = 0;
                if (!readHex4(unit))
                    return false;
                if (unit >= 0xDC00 && unit <= 0xDFFF)
                    return false;
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    char32_t low = 0;
                    if (m_end - m_at < 2 || m_at[0] != '\\' || m_at[1] != 'u')
                        return false;
                    m_at += 2;
                    if (!readHex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(out, unit);
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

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

    bool readNumber(CanonicalValue& value)
    {
        const char* start = m_at;
        auto digits = [&] {
            const char* from = m_at;
            while (m_at != m_end && *m_at >= '0' && *m_at <= '9')
                ++m_at;
            return m_at != from;
        };
        if (m_at != m_end && *m_at == '-')
            ++m_at;
        if (m_at == m_end)
            return false;
        if (*m_at == '0')
            ++m_at;
        else if (!digits())
            return false;
        bool integral = true;
        if (m_at != m_end && *m_at == '.') {
            ++m_at;
            integral = false;
            if (!digits())
                return false;
        }
        if (m_at != m_end && (*m_at == 'e' || *m_at == 'E')) {
            ++m_at;
            integral = false;
            if (m_at != m_end && (*m_at == '+' || *m_at == '-'))
                ++m_at;
            if (!digits())
                return false;
        }
        char buffer[32];
        if (integral) {
            std::int64_t whole = 0;
            const auto [end, ec] = std::from_chars(start, m_at, whole);
            if (ec == std::errc() && end == m_at) {
                const auto [out, ec2] = std::to_chars(buffer, buffer + sizeof buffer, whole);
                value = CanonicalValue::number(std::string(buffer, out));
                return true;
            }
        }
        double number = 0;
        const auto [end, ec] = std::from_chars(start, m_at, number);
        if (ec == std::errc::result_out_of_range && end == m_at && belowOne(std::string_view(start, m_at))) {
            value = CanonicalValue::number("0"); // too small for a double: its nearest double is zero
            return true;
        }
        if (ec != std::errc() || end != m_at || !std::isfinite(number))
            return false;
        if (std::trunc(number) == number && std::fabs(number) < 9007199254740992.0) {
            const auto [out, ec2] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(number));
            value = CanonicalValue::number(std::string(buffer, out));
        } else {
            const auto [out, ec2] = std::to_chars(buffer, buffer + sizeof buffer, number);
            value = CanonicalValue::number(std::string(buffer, out));
        }
        return true;
    }

    const char* m_at;
    const char* m_end;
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
    return CanonicalJsonReader(bytes).document();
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
