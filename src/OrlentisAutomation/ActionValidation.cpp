#include "OrlentisAutomation/ActionValidation.h"

#include "CameraAutomation/CameraActionExecutor.h"
#include "CameraAutomation/EventActionTemplate.h"
#include "CameraSupport/TypedName.h"
#include "NimbraCore/Json.h"
#include "NimbraCore/UnicodeText.h"

#include <QSet>

namespace orlentis {

namespace {

const QString kURLMessage = QStringLiteral("Enter an HTTP or HTTPS URL.");
const QString kFixedURLMessage =
    QStringLiteral("Use a fixed URL. Templates can appear in query values. Put authentication in a header.");
const QString kHeaderMessage = QStringLiteral("Enter valid HTTP headers. Host and Content-Length are set automatically.");
const QString kJSONMessage = QStringLiteral("Enter valid JSON. Templates must be inside string values.");

QString normalizedName(const QString& name)
{
    return name.trimmed().toLower();
}

std::optional<QString> addressMessage(const QString& text)
{
    const auto components = EventActionTemplate::parseURL(text);
    if (!components)
        return kURLMessage;
    const QString scheme = components->scheme.value_or(QString()).toLower();
    const auto host = components->host();
    if ((scheme != u"http" && scheme != u"https") || !host || host->isEmpty())
        return kURLMessage;
    if (components->percentEncodedUser || components->percentEncodedPassword || host->contains(u"{{")
        || components->path().contains(u"{{") || components->percentEncodedFragment)
        return kFixedURLMessage;
    if (components->percentEncodedQuery) {
        const auto items = components->queryItems();
        if (!items)
            return kURLMessage;
        for (const auto& item : *items) {
            if (item.name.contains(u"{{"))
                return kFixedURLMessage;
        }
    }
    return std::nullopt;
}

std::optional<QString> headersMessage(const QList<ActionHeaderEntry>& headers)
{
    for (const auto& row : headers) {
        if (normalizedName(row.name).isEmpty())
            return QStringLiteral("Enter a name for each header.");
    }
    QSet<QString> names;
    for (const auto& row : headers) {
        const QString name = normalizedName(row.name);
        if (names.contains(name))
            return QStringLiteral("Header names must be unique.");
        names.insert(name);
    }
    for (const auto& row : headers) {
        if (hasInvalidHeaderValue(row.value) || hasInvalidHeaderNameBytes(row.name))
            return kHeaderMessage;
    }
    if (names.contains(QStringLiteral("host")) || names.contains(QStringLiteral("content-length")))
        return kHeaderMessage;
    return std::nullopt;
}

std::optional<QString> bodyMessage(const CameraActionDefinition& action)
{
    if (action.requestMethod == u"GET" || action.requestMethod == u"HEAD")
        return std::nullopt;
    if (action.requestBodyTemplate.trimmed().isEmpty())
        return std::nullopt;
    // Qt's parser gives up past 1,024 levels of nesting; the length bound keeps a pasted document
    // from being decoded on every keystroke beyond what a run would accept.
    const QByteArray bytes = action.requestBodyTemplate.toUtf8();
    if (bytes.size() > EventActionTemplate::kJsonTemplateByteLimit)
        return kJSONMessage;
    const auto json = nimbra::json::parse(bytes);
    if (!json || !EventValue::fromJson(*json))
        return kJSONMessage;
    return std::nullopt;
}

} // namespace

bool hasInvalidHeaderNameBytes(const QString& name)
{
    const QByteArray bytes = name.toUtf8();
    return std::any_of(bytes.cbegin(), bytes.cend(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 33 || byte > 126 || byte == ':';
    });
}

bool hasInvalidHeaderValue(const QString& value)
{
    return std::any_of(value.cbegin(), value.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u < 0x20 && u != u'\t') || u == 0x7f;
    });
}

std::optional<QString> actionNameProblem(const QString& name)
{
    // What is saved: white space around the name (a pasted line break) is trimmed away.
    const QString saved = nimbra::trimmedText(name);
    if (saved.isEmpty())
        return std::nullopt;
    return TypedName::problem(saved);
}

std::optional<QString> actionValidationMessage(const CameraActionDefinition& action,
                                               const QList<ActionHeaderEntry>& headers)
{
    if (auto problem = actionNameProblem(action.name))
        return problem;
    if (const auto checked = CameraActionExecutor::validate(action); !checked)
        return checked.error().message;
    if (action.kind != CameraActionKind::url)
        return std::nullopt;
    if (auto message = addressMessage(action.requestURL))
        return message;
    if (auto message = headersMessage(headers))
        return message;
    return bodyMessage(action);
}

std::optional<QString> actionURLWarning(const QString& url, const EventValue& context)
{
    if (url.isEmpty())
        return std::nullopt;
    const auto rendered = EventActionTemplate::renderURL(url, context);
    if (rendered)
        return std::nullopt;
    return rendered.error().message;
}

} // namespace orlentis
