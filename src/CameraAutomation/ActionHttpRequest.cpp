#include "CameraAutomation/ActionHttpRequest.h"

#include "CameraAutomation/EventActionTemplate.h"
#include "NimbraCore/UuidText.h"

namespace orlentis {

namespace {

bool validName(const QByteArray& name)
{
    if (name.isEmpty())
        return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 33 || byte > 126 || byte == ':')
            return false;
    }
    const QByteArray lower = name.toLower();
    return lower != "host" && lower != "content-length";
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
        const QByteArray nameBytes = name.toUtf8();
        const QByteArray valueBytes = value->toUtf8();
        if (!validName(nameBytes) || !validValue(valueBytes))
            return std::unexpected(CameraAutomationError(QStringLiteral("An HTTP header is invalid.")));
        request.setHeader(nameBytes, valueBytes);
    }
    return request;
}

} // namespace orlentis
