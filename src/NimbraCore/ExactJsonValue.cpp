#include "NimbraCore/ExactJsonValue.h"

#include "NimbraCore/UnicodeText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_set>

namespace nimbra::json {

namespace {

DecodeError malformed()
{
    return {QString(), QStringLiteral("malformed JSON")};
}

bool isIntegerText(const std::string& text)
{
    return text.find_first_of(".eE") == std::string::npos;
}

} // namespace

// A strict RFC 8259 reader that hands numbers on as their text.
class ExactJsonReader {
public:
    ExactJsonReader(QByteArrayView bytes, ExactJsonValue::ReadOptions options)
        : m_at(bytes.data())
        , m_end(bytes.data() + bytes.size())
        , m_options(options)
    {
        m_options.maximumDepth = std::min(m_options.maximumDepth, ExactJsonValue::kDepthLimit);
    }

    Decoded<ExactJsonValue> document()
    {
        ExactJsonValue value;
        skipSpace();
        if (!readValue(value, 0))
            return std::unexpected(malformed());
        skipSpace();
        if (m_at != m_end)
            return std::unexpected(malformed());
        return value;
    }

private:
    void skipSpace()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r'))
            ++m_at;
    }

    bool literal(std::string_view word)
    {
        if (size_t(m_end - m_at) < word.size() || std::string_view(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }

    bool readValue(ExactJsonValue& value, int depth)
    {
        if (m_at == m_end || depth > m_options.maximumDepth)
            return false;
        switch (*m_at) {
        case 'n':
            value = ExactJsonValue();
            return literal("null");
        case 't':
            value = ExactJsonValue::boolean(true);
            return literal("true");
        case 'f':
            value = ExactJsonValue::boolean(false);
            return literal("false");
        case '"': {
            std::string text;
            if (!readString(text))
                return false;
            value = ExactJsonValue::string(QString::fromUtf8(text));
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

    bool readArray(ExactJsonValue& value, int depth)
    {
        ++m_at;
        value = ExactJsonValue::array();
        skipSpace();
        if (m_at != m_end && *m_at == ']') {
            ++m_at;
            return true;
        }
        for (;;) {
            skipSpace();
            ExactJsonValue element;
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

    bool readObject(ExactJsonValue& value, int depth)
    {
        ++m_at;
        value = ExactJsonValue::object();
        skipSpace();
        if (m_at != m_end && *m_at == '}') {
            ++m_at;
            return true;
        }
        std::unordered_set<std::string> names;
        for (;;) {
            skipSpace();
            std::string name;
            if (m_at == m_end || *m_at != '"' || !readString(name))
                return false;
            skipSpace();
            if (m_at == m_end || *m_at++ != ':')
                return false;
            skipSpace();
            ExactJsonValue member;
            if (!readValue(member, depth + 1))
                return false;
            const bool repeated = !names.insert(name).second;
            if (repeated && m_options.duplicateKeys == ExactJsonValue::DuplicateKeys::refuse)
                return false;
            if (repeated)
                value.insert(QString::fromUtf8(name), std::move(member));
            else
                value.m_members.emplace_back(QString::fromUtf8(name), std::move(member));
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

    bool readNumber(ExactJsonValue& value)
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
        if (m_at != m_end && *m_at == '.') {
            ++m_at;
            if (!digits())
                return false;
        }
        if (m_at != m_end && (*m_at == 'e' || *m_at == 'E')) {
            ++m_at;
            if (m_at != m_end && (*m_at == '+' || *m_at == '-'))
                ++m_at;
            if (!digits())
                return false;
        }
        value = ExactJsonValue();
        value.m_kind = ExactJsonValue::Kind::number;
        value.m_number.assign(start, m_at);
        return true;
    }

    const char* m_at;
    const char* m_end;
    ExactJsonValue::ReadOptions m_options;
};

ExactJsonValue ExactJsonValue::boolean(bool value)
{
    ExactJsonValue result;
    result.m_kind = Kind::boolean;
    result.m_bool = value;
    return result;
}

ExactJsonValue ExactJsonValue::string(QString text)
{
    ExactJsonValue result;
    result.m_kind = Kind::string;
    result.m_string = std::move(text);
    return result;
}

ExactJsonValue ExactJsonValue::integer(std::int64_t value)
{
    char buffer[24];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    ExactJsonValue result;
    result.m_kind = Kind::number;
    result.m_number.assign(buffer, end);
    return result;
}

ExactJsonValue ExactJsonValue::unsignedInteger(std::uint64_t value)
{
    char buffer[24];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    ExactJsonValue result;
    result.m_kind = Kind::number;
    result.m_number.assign(buffer, end);
    return result;
}

std::optional<ExactJsonValue> ExactJsonValue::number(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    if (value == 0)
        value = 0; // "-0" would read back as an integer zero anyway
    // Fixed notation of a double needs at most 309 integer digits and 1074 fraction digits.
    char buffer[1100];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    ExactJsonValue result;
    result.m_kind = Kind::number;
    result.m_number.assign(buffer, end);
    return result;
}

ExactJsonValue ExactJsonValue::array(std::vector<ExactJsonValue> elements)
{
    ExactJsonValue result;
    result.m_kind = Kind::array;
    result.m_elements = std::move(elements);
    return result;
}

ExactJsonValue ExactJsonValue::object()
{
    ExactJsonValue result;
    result.m_kind = Kind::object;
    return result;
}

Decoded<ExactJsonValue> ExactJsonValue::read(QByteArrayView bytes, ReadOptions options)
{
    return ExactJsonReader(bytes, options).document();
}

const ExactJsonValue* ExactJsonValue::member(QStringView name) const
{
    for (const auto& [key, value] : m_members) {
        if (key == name)
            return value.isNull() ? nullptr : &value;
    }
    return nullptr;
}

void ExactJsonValue::insert(const QString& name, ExactJsonValue value)
{
    for (auto& [key, existing] : m_members) {
        if (key == name) {
            existing = std::move(value);
            return;
        }
    }
    m_members.emplace_back(name, std::move(value));
}

std::optional<std::uint64_t> ExactJsonValue::toUInt64() const
{
    if (m_kind != Kind::number || !isIntegerText(m_number))
        return std::nullopt;
    std::uint64_t value = 0;
    const char* end = m_number.data() + m_number.size();
    if (m_number == "-0")
        return 0;
    const auto [at, ec] = std::from_chars(m_number.data(), end, value);
    if (ec != std::errc() || at != end)
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> ExactJsonValue::toInt64() const
{
    if (m_kind != Kind::number || !isIntegerText(m_number))
        return std::nullopt;
    std::int64_t value = 0;
    const char* end = m_number.data() + m_number.size();
    const auto [at, ec] = std::from_chars(m_number.data(), end, value);
    if (ec != std::errc() || at != end)
        return std::nullopt;
    return value;
}

std::optional<double> ExactJsonValue::toDouble() const
{
    if (m_kind != Kind::number)
        return std::nullopt;
    double value = 0;
    const char* end = m_number.data() + m_number.size();
    const auto [at, ec] = std::from_chars(m_number.data(), end, value);
    if (ec != std::errc() || at != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

namespace {

void appendQuoted(QByteArray& out, const QString& text, bool escapeSlashes)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out.append('"');
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        case '/':
            out.append(escapeSlashes ? "\\/" : "/");
            break;
        default:
            if (c < 0x20) {
                out.append("\\u00");
                out.append(hex[c >> 4]);
                out.append(hex[c & 0xF]);
            } else {
                out.append(ch);
            }
        }
    }
    out.append('"');
}

} // namespace

void ExactJsonValue::append(QByteArray& out, WriteOptions options) const
{
    switch (m_kind) {
    case Kind::null:
        out.append("null");
        return;
    case Kind::boolean:
        out.append(m_bool ? "true" : "false");
        return;
    case Kind::number:
        out.append(m_number.data(), qsizetype(m_number.size()));
        return;
    case Kind::string:
        appendQuoted(out, m_string, options.escapeSlashes);
        return;
    case Kind::array: {
        out.append('[');
        bool first = true;
        for (const ExactJsonValue& element : m_elements) {
            if (!first)
                out.append(',');
            first = false;
            element.append(out, options);
        }
        out.append(']');
        return;
    }
    case Kind::object: {
        std::vector<const Member*> sorted;
        sorted.reserve(m_members.size());
        for (const Member& member : m_members)
            sorted.push_back(&member);
        std::sort(sorted.begin(), sorted.end(),
                  [](const Member* a, const Member* b) { return compareCodePoints(a->first, b->first) < 0; });
        out.append('{');
        bool first = true;
        for (const Member* member : sorted) {
            if (!first)
                out.append(',');
            first = false;
            appendQuoted(out, member->first, options.escapeSlashes);
            out.append(':');
            member->second.append(out, options);
        }
        out.append('}');
        return;
    }
    }
}

QByteArray ExactJsonValue::write(WriteOptions options) const
{
    QByteArray out;
    append(out, options);
    return out;
}

namespace exact {

Decoded<const ExactJsonValue*> required(const ExactJsonValue& object, QStringView key)
{
    if (object.kind() != ExactJsonValue::Kind::object)
        return std::unexpected(wrongType(u""));
    const ExactJsonValue* value = object.member(key);
    if (!value)
        return std::unexpected(missing(key));
    return value;
}

namespace {

template <typename T, typename Convert>
Decoded<T> requiredAs(const ExactJsonValue& object, QStringView key, Convert convert)
{
    const auto value = required(object, key);
    if (!value)
        return std::unexpected(value.error());
    return convert(**value, key);
}

template <typename T, typename Convert>
Decoded<std::optional<T>> optionalAs(const ExactJsonValue& object, QStringView key, Convert convert)
{
    if (object.kind() != ExactJsonValue::Kind::object)
        return std::unexpected(wrongType(u""));
    const ExactJsonValue* value = object.member(key);
    if (!value)
        return std::optional<T>();
    auto converted = convert(*value, key);
    if (!converted)
        return std::unexpected(converted.error());
    return std::optional<T>(std::move(*converted));
}

Decoded<QString> asString(const ExactJsonValue& value, QStringView key)
{
    if (value.kind() != ExactJsonValue::Kind::string)
        return std::unexpected(wrongType(key));
    return value.stringValue();
}

Decoded<bool> asBool(const ExactJsonValue& value, QStringView key)
{
    if (value.kind() != ExactJsonValue::Kind::boolean)
        return std::unexpected(wrongType(key));
    return value.boolValue();
}

Decoded<std::uint64_t> asUInt64(const ExactJsonValue& value, QStringView key)
{
    if (value.kind() != ExactJsonValue::Kind::number)
        return std::unexpected(wrongType(key));
    const auto number = value.toUInt64();
    if (!number)
        return std::unexpected(invalidValue(key));
    return *number;
}

Decoded<std::int64_t> asInt64(const ExactJsonValue& value, QStringView key)
{
    if (value.kind() != ExactJsonValue::Kind::number)
        return std::unexpected(wrongType(key));
    const auto number = value.toInt64();
    if (!number)
        return std::unexpected(invalidValue(key));
    return *number;
}

Decoded<double> asDouble(const ExactJsonValue& value, QStringView key)
{
    if (value.kind() != ExactJsonValue::Kind::number)
        return std::unexpected(wrongType(key));
    const auto number = value.toDouble();
    if (!number)
        return std::unexpected(invalidValue(key));
    return *number;
}

Decoded<const ExactJsonValue*> ofKind(const ExactJsonValue* value, ExactJsonValue::Kind kind, QStringView key)
{
    if (value && value->kind() != kind)
        return std::unexpected(wrongType(key));
    return value;
}

Decoded<const ExactJsonValue*> requiredOfKind(const ExactJsonValue& object, QStringView key, ExactJsonValue::Kind kind)
{
    const auto value = required(object, key);
    if (!value)
        return value;
    return ofKind(*value, kind, key);
}

Decoded<const ExactJsonValue*> optionalOfKind(const ExactJsonValue& object, QStringView key, ExactJsonValue::Kind kind)
{
    if (object.kind() != ExactJsonValue::Kind::object)
        return std::unexpected(wrongType(u""));
    return ofKind(object.member(key), kind, key);
}

} // namespace

Decoded<QString> requiredString(const ExactJsonValue& object, QStringView key)
{
    return requiredAs<QString>(object, key, asString);
}

Decoded<std::optional<QString>> optionalString(const ExactJsonValue& object, QStringView key)
{
    return optionalAs<QString>(object, key, asString);
}

Decoded<bool> requiredBool(const ExactJsonValue& object, QStringView key)
{
    return requiredAs<bool>(object, key, asBool);
}

Decoded<std::optional<bool>> optionalBool(const ExactJsonValue& object, QStringView key)
{
    return optionalAs<bool>(object, key, asBool);
}

Decoded<std::uint64_t> requiredUInt64(const ExactJsonValue& object, QStringView key)
{
    return requiredAs<std::uint64_t>(object, key, asUInt64);
}

Decoded<std::int64_t> requiredInt64(const ExactJsonValue& object, QStringView key)
{
    return requiredAs<std::int64_t>(object, key, asInt64);
}

Decoded<std::optional<std::int64_t>> optionalInt64(const ExactJsonValue& object, QStringView key)
{
    return optionalAs<std::int64_t>(object, key, asInt64);
}

Decoded<double> requiredDouble(const ExactJsonValue& object, QStringView key)
{
    return requiredAs<double>(object, key, asDouble);
}

Decoded<std::optional<double>> optionalDouble(const ExactJsonValue& object, QStringView key)
{
    return optionalAs<double>(object, key, asDouble);
}

Decoded<const ExactJsonValue*> requiredObject(const ExactJsonValue& object, QStringView key)
{
    return requiredOfKind(object, key, ExactJsonValue::Kind::object);
}

Decoded<const ExactJsonValue*> optionalObject(const ExactJsonValue& object, QStringView key)
{
    return optionalOfKind(object, key, ExactJsonValue::Kind::object);
}

Decoded<const ExactJsonValue*> requiredArray(const ExactJsonValue& object, QStringView key)
{
    return requiredOfKind(object, key, ExactJsonValue::Kind::array);
}

Decoded<const ExactJsonValue*> optionalArray(const ExactJsonValue& object, QStringView key)
{
    return optionalOfKind(object, key, ExactJsonValue::Kind::array);
}

Decoded<QByteArray> requiredBase64(const ExactJsonValue& object, QStringView key)
{
    const auto text = requiredString(object, key);
    if (!text)
        return std::unexpected(text.error());
    auto bytes = strictBase64Decoded(text->toLatin1());
    if (!bytes || text->size() != text->toLatin1().size())
        return std::unexpected(invalidValue(key));
    return std::move(*bytes);
}

} // namespace exact

std::optional<QByteArray> strictBase64Decoded(QByteArrayView text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    auto result = QByteArray::fromBase64Encoding(text.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    // Qt accepts stray padding inside the text; a canonical encoding must write the same text.
    if (result.decoded.toBase64() != text)
        return std::nullopt;
    return std::move(result.decoded);
}

} // namespace nimbra::json
