#include "CameraONVIF/OnvifEventValues.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <limits>

namespace orlentis {

namespace {

QString trimmedXmlSpace(const QString& text)
{
    const auto isSpace = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    qsizetype begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

template <typename Float>
std::optional<Float> number(const QString& text)
{
    // The patterns below admit only ASCII; from_chars takes no "+" and reads in the C locale.
    QByteArray bytes = text.toLatin1();
    if (bytes.startsWith('+'))
        bytes.remove(0, 1);
    Float value = 0;
    const auto [end, ec] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
    if (end != bytes.constData() + bytes.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
        return std::nullopt;
    if (ec == std::errc::result_out_of_range || !std::isfinite(value))
        return std::nullopt;
    return value;
}

struct IntegerRange {
    const char16_t* name;
    double minimum;
    double maximum;
};

constexpr double kSafeInteger = 9007199254740991.0;

constexpr IntegerRange kIntegerTypes[] = {
    {u"integer", -kSafeInteger, kSafeInteger},
    {u"long", -kSafeInteger, kSafeInteger},
    {u"nonNegativeInteger", 0, kSafeInteger},
    {u"positiveInteger", 1, kSafeInteger},
    {u"nonPositiveInteger", -kSafeInteger, 0},
    {u"negativeInteger", -kSafeInteger, -1},
    {u"unsignedLong", 0, kSafeInteger},
    {u"int", -2147483648.0, 2147483647.0},
    {u"short", -32768, 32767},
    {u"byte", -128, 127},
    {u"unsignedInt", 0, 4294967295.0},
    {u"unsignedShort", 0, 65535},
    {u"unsignedByte", 0, 255},
};

} // namespace

std::optional<EventValue> typedValue(const QString& text, const QString& xsdType)
{
    if (!xsdType.startsWith(kXmlSchemaTypePrefix))
        return std::nullopt;
    const QStringView type = QStringView(xsdType).mid(kXmlSchemaTypePrefix.size());
    const QString value = trimmedXmlSpace(text);

    if (type == u"boolean") {
        if (value == u"true" || value == u"1")
            return EventValue(true);
        if (value == u"false" || value == u"0")
            return EventValue(false);
        return std::nullopt;
    }
    for (const IntegerRange& range : kIntegerTypes) {
        if (type != QStringView(range.name))
            continue;
        static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
        if (!pattern.match(value).hasMatch())
            return std::nullopt;
        const auto x = number<double>(value);
        // The bounds also carry the sign rules: a positive integer starts at 1, a negative one ends at -1.
        if (!x || *x < range.minimum || *x > range.maximum)
            return std::nullopt;
        return EventValue(*x);
    }
    static const QString decimal = QStringLiteral(R"(^[+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+))");
    if (type == u"decimal") {
        static const QRegularExpression pattern(decimal + QStringLiteral("$"));
        if (!pattern.match(value).hasMatch())
            return std::nullopt;
        const auto x = number<double>(value);
        return x ? std::optional(EventValue(*x)) : std::nullopt;
    }
    if (type == u"double" || type == u"float") {
        static const QRegularExpression pattern(decimal + QStringLiteral("(?:[eE][+-]?[0-9]+)?$"));
        if (!pattern.match(value).hasMatch())
            return std::nullopt;
        const auto x = number<double>(value);
        if (!x || (type == u"float" && !number<float>(value)))
            return std::nullopt;
        return EventValue(*x);
    }
    return std::nullopt;
}

} // namespace orlentis
