#include "CameraAutomation/ActionHttpRequest.h"

#include "CameraAutomation/EventActionTemplate.h"
#include "CameraSupport/TypedName.h"
#include "NimbraCore/UuidText.h"

namespace orlentis {

namespace {

// Visible ASCII without the colon: what a header name may hold.
bool validNameBytes(const QByteArray& name)
{
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 33 || byte > 126 || byte == ':')
            return false;
    }
    return true;
}

// Values come from event data: every control character but the tab is refused, not only CR
// and LF, so a device cannot split or smuggle headers.
bool validValue(const QByteArray& value)
{
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F)
            return false;
    }
    return true;
}

// Why a header cannot be sent, naming it: a run fails on it every time until the action changes,
// so the sentence says which one. The name is shown without control characters and cut short.
std::optional<CameraAutomationError> headerProblem(const QString& name, const QByteArray& value)
{
    if (name.isEmpty())
        return CameraAutomationError(QStringLiteral("A header without a name cannot be sent."));
    constexpr qsizetype kShownLimit = 60;
    QString shown = TypedName::display(name);
    if (shown.size() > kShownLimit)
        shown = shown.left(kShownLimit - 1) + u'\u2026';
    const QString opening = QStringLiteral("The header \u201C") + shown + QStringLiteral("\u201D cannot be sent: ");
    const QByteArray bytes = name.toUtf8();
    if (!validNameBytes(bytes))
        return CameraAutomationError(opening + QStringLiteral("a header name may use only ASCII letters, digits, "
                                                             "and punctuation other than the colon."));
    const QByteArray lower = bytes.toLower();
    if (lower == "host" || lower == "content-length")
        return CameraAutomationError(opening + QStringLiteral("it is set automatically."));
    if (!validValue(value))
        return CameraAutomationError(opening
                                     + QStringLiteral("its value holds a line break or another control character."));
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> ActionHttpRequest::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

void ActionHttpRequest::setHeader(const QByteArray& name, const QByteArray& value)
{
    headers.removeIf([&](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
}

std::expected<ActionHttpRequest, CameraAutomationError> ActionHttpRequest::build(const CameraActionDefinition& action,
                                                                                 const EventValue& context,
                                                                                 const QUuid& executionID)
{
    ActionHttpRequest request;
    auto url = EventActionTemplate::renderURL(action.requestURL, context);
    if (!url)
        return std::unexpected(url.error());
    request.url = *url;
    request.timeout = std::chrono::seconds(action.requestTimeoutSeconds);
    request.method = action.requestMethod.toUtf8();
    request.setHeader("Idempotency-Key", nimbra::uuidText(executionID).toLatin1());
    if (action.requestMethod != u"GET" && action.requestMethod != u"HEAD") {
        auto body = EventActionTemplate::renderJSON(action.requestBodyTemplate, context);
        if (!body)
            return std::unexpected(body.error());
        if (body->size() > kBodyByteLimit)
            return std::unexpected(CameraAutomationError(QStringLiteral("The event request exceeds one megabyte.")));
        request.body = std::move(*body);
        request.setHeader("Content-Type", "application/json");
    }
    for (const auto& [name, valueTemplate] : action.requestHeaders) {
        auto value = EventActionTemplate::render(valueTemplate, context);
        if (!value)
            return std::unexpected(value.error());
        const QByteArray valueBytes = value->toUtf8();
        if (auto problem = headerProblem(name, valueBytes))
            return std::unexpected(std::move(*problem));
        request.setHeader(name.toUtf8(), valueBytes);
    }
    return request;
}

} // namespace orlentis
