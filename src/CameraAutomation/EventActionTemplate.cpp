#include "CameraAutomation/EventActionTemplate.h"

#include "NimbraCore/Json.h"
#include "NimbraCore/UrlComponents.h"

#include <QRegularExpression>

#include <cctype>

namespace orlentis::EventActionTemplate {

namespace {

// Word characters spelled out: PCRE2's \w leaves out combining marks.
QRegularExpression referenceExpression()
{
    static const QString word = QStringLiteral("[\\p{L}\\p{M}\\p{Nd}\\p{Pc}]");
    return QRegularExpression(QStringLiteral("\\{\\{\\s*([A-Za-z_]") + word + QStringLiteral("*(?:\\.[A-Za-z_0-9]") + word
                                  + QStringLiteral("*)*|#/[A-Za-z0-9._~%/-]*)(?:\\s*\\?\\?\\s*(\"(?:[^\"\\\\]|\\\\.)*\"))?\\s*\\}\\}"),
                              QRegularExpression::UseUnicodePropertiesOption);
}

qsizetype utf8Size(const QString& text)
{
    return text.toUtf8().size();
}

// A quoted literal without raw control characters whose escapes are JSON's own.
bool isStrictJsonString(const QString& literal)
{
    for (qsizetype i = 1; i + 1 < literal.size(); ++i) {
        const QChar c = literal.at(i);
        if (c.unicode() < 0x20)
            return false;
        if (c != u'\\')
            continue;
        const QChar next = literal.at(++i);
        if (next == u'u') {
            if (i + 4 >= literal.size())
                return false;
            for (int k = 1; k <= 4; ++k)
                if (literal.at(i + k).unicode() > 0x7F || !std::isxdigit(literal.at(i + k).unicode()))
                    return false;
            i += 4;
        } else if (!QStringView(u"\"\\/bfnrt").contains(next)) {
            return false;
        }
    }
    return true;
}

CameraAutomationError invalidReference()
{
    return CameraAutomationError(QStringLiteral("A template reference is invalid."));
}

// The referenced value: the field when present and not null, else the fallback text.
std::expected<EventValue, CameraAutomationError> resolve(const QRegularExpressionMatch& match, const EventValue& context)
{
    const QString field = match.captured(1);
    if (auto value = context.value(field); value && !value->isNull())
        return *value;
    const QString fallback = match.captured(2);
    if (fallback.isEmpty())
        return std::unexpected(CameraAutomationError(QStringLiteral("The event has no value for ") + field
                                                     + QStringLiteral(". Add a fallback or choose another field.")));
    // A JSON string literal. Qt's reader lets raw control characters and unknown escapes through,
    // so they are refused here.
    if (!isStrictJsonString(fallback))
        return std::unexpected(CameraAutomationError(QStringLiteral("The fallback of ") + field
                                                     + QStringLiteral(" is not a valid JSON string.")));
    const auto decoded = nimbra::json::parse(fallback.toUtf8());
    if (!decoded || !decoded->isString())
        return std::unexpected(CameraAutomationError(QStringLiteral("The fallback of ") + field
                                                     + QStringLiteral(" is not a valid JSON string.")));
    return EventValue(decoded->toString());
}

} // namespace

std::expected<QString, CameraAutomationError> render(const QString& text, const EventValue& context)
{
    if (utf8Size(text) > kTextTemplateByteLimit)
        return std::unexpected(CameraAutomationError(QStringLiteral("The template is too long.")));
    const QRegularExpression expression = referenceExpression();
    QList<QRegularExpressionMatch> matches;
    QString remainder;
    qsizetype literalStart = 0;
    for (auto it = expression.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        remainder += QStringView(text).mid(literalStart, match.capturedStart() - literalStart);
        literalStart = match.capturedEnd();
        matches.append(match);
    }
    remainder += QStringView(text).mid(literalStart);
    if (remainder.contains(QStringLiteral("{{")) || remainder.contains(QStringLiteral("}}")))
        return std::unexpected(invalidReference());

    QString output;
    literalStart = 0;
    for (const QRegularExpressionMatch& match : matches) {
        output += QStringView(text).mid(literalStart, match.capturedStart() - literalStart);
        literalStart = match.capturedEnd();
        const auto value = resolve(match, context);
        if (!value)
            return std::unexpected(value.error());
        const auto inserted = value->stringValue();
        if (!inserted)
            return std::unexpected(CameraAutomationError(QStringLiteral("Text references must select a text, number, or boolean field.")));
        output += *inserted;
        if (utf8Size(output) > kRenderedTextByteLimit)
            return std::unexpected(CameraAutomationError(QStringLiteral("The formatted text is too long.")));
    }
    output += QStringView(text).mid(literalStart);
    if (utf8Size(output) > kRenderedTextByteLimit)
        return std::unexpected(CameraAutomationError(QStringLiteral("The formatted text is too long.")));
    return output;
}

namespace {

// Percent-encodes what a URL may not hold as written (the braces, blanks and quotes of references,
// and a "%" that starts no escape), so the strict parser reads the template.
QString encodeLeniently(const QString& text)
{
    static const QString allowed = QStringLiteral(":/?#[]@!$&'()*+,;=-._~");
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        const bool ascii = u < 0x80;
        if (ascii && (std::isalnum(u) || allowed.contains(c))) {
            out += c;
        } else if (u == u'%' && i + 2 < text.size() && text.at(i + 1).unicode() < 0x80 && std::isxdigit(text.at(i + 1).unicode())
                   && text.at(i + 2).unicode() < 0x80 && std::isxdigit(text.at(i + 2).unicode())) {
            out += c;
        } else {
            const qsizetype length = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
            out += nimbra::percentEncoded(QStringView(text).mid(i, length));
            i += length - 1;
        }
    }
    return out;
}

std::expected<EventValue, CameraAutomationError> renderTree(const EventValue& value, const EventValue& context,
                                                            const QRegularExpression& expression)
{
    if (const QString* text = value.string()) {
        const QRegularExpressionMatch first = expression.match(*text);
        if (first.hasMatch() && first.capturedStart() == 0 && first.capturedLength() == text->size())
            return resolve(first, context);
        auto rendered = render(*text, context);
        if (!rendered)
            return std::unexpected(rendered.error());
        return EventValue(*rendered);
    }
    if (const auto* array = value.array()) {
        EventValue::Array out;
        out.reserve(array->size());
        for (const EventValue& element : *array) {
            auto rendered = renderTree(element, context, expression);
            if (!rendered)
                return rendered;
            out.push_back(std::move(*rendered));
        }
        return EventValue(std::move(out));
    }
    if (const auto* object = value.object()) {
        EventValue::Object out;
        for (const auto& [name, member] : *object) {
            auto rendered = renderTree(member, context, expression);
            if (!rendered)
                return rendered;
            out.emplace(name, std::move(*rendered));
        }
        return EventValue(std::move(out));
    }
    return value;
}

} // namespace

std::optional<nimbra::UrlComponents> parseURL(const QString& text)
{
    return nimbra::UrlComponents::parse(encodeLeniently(text));
}

std::expected<QUrl, CameraAutomationError> renderURL(const QString& text, const EventValue& context)
{
    const CameraAutomationError notFixed(QStringLiteral("Enter a fixed HTTP or HTTPS URL. References are allowed in query values."));
    auto components = parseURL(text);
    if (!components)
        return std::unexpected(notFixed);
    const QString scheme = components->scheme.value_or(QString()).toLower();
    const QString host = components->host().value_or(QString());
    if ((scheme != u"http" && scheme != u"https") || host.isEmpty() || components->percentEncodedUser
        || components->percentEncodedPassword || components->percentEncodedFragment || host.contains(QStringLiteral("{{"))
        || components->path().contains(QStringLiteral("{{")))
        return std::unexpected(notFixed);
    if (components->percentEncodedQuery) {
        auto items = components->queryItems();
        if (!items)
            return std::unexpected(notFixed);
        for (auto& item : *items) {
            if (item.name.contains(QStringLiteral("{{")))
                return std::unexpected(CameraAutomationError(QStringLiteral("URL query names must be fixed.")));
            if (!item.value)
                continue;
            auto value = render(*item.value, context);
            if (!value)
                return std::unexpected(value.error());
            item.value = *value;
        }
        components->setQueryItems(*items);
    }
    const QUrl url = QUrl::fromEncoded(components->toString().toUtf8(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::unexpected(CameraAutomationError(QStringLiteral("The action URL is invalid.")));
    return url;
}

std::expected<QByteArray, CameraAutomationError> renderJSON(const QString& text, const EventValue& context)
{
    if (text.trimmed().isEmpty())
        return context.jsonString().toUtf8();
    if (utf8Size(text) > kJsonTemplateByteLimit)
        return std::unexpected(CameraAutomationError(QStringLiteral("The JSON template is too long.")));
    const auto json = nimbra::json::parse(text.toUtf8());
    if (!json)
        return std::unexpected(CameraAutomationError(QStringLiteral("The JSON template is not valid JSON.")));
    const auto tree = EventValue::fromJson(*json);
    if (!tree)
        return std::unexpected(CameraAutomationError(QStringLiteral("The JSON template is not valid JSON.")));
    const auto rendered = renderTree(*tree, context, referenceExpression());
    if (!rendered)
        return std::unexpected(rendered.error());
    return rendered->jsonString().toUtf8();
}

} // namespace orlentis::EventActionTemplate
