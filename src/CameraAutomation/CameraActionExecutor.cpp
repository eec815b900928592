#include "CameraAutomation/CameraActionExecutor.h"

#include "CameraAutomation/EventActionTemplate.h"
#include "Models/CameraActionTimeout.h"

namespace orlentis {

namespace {

std::unexpected<CameraAutomationError> fail(const char* message)
{
    return std::unexpected(CameraAutomationError(QString::fromUtf8(message)));
}

} // namespace

std::expected<void, CameraAutomationError> CameraActionExecutor::validate(const CameraActionDefinition& action,
                                                                          const std::optional<EventValue>& context)
{
    if (action.name.trimmed().isEmpty())
        return fail("Enter an action name.");
    if (action.repeatTimeoutSeconds < 0 || action.repeatTimeoutSeconds > CameraActionTimeout::maximum)
        return fail("The repeat timeout must be between zero and 365 days.");
    switch (action.kind) {
    case CameraActionKind::snapshot:
        return {};
    case CameraActionKind::recording:
        if (action.recordingDurationSeconds < 1 || action.recordingDurationSeconds > 86'400)
            return fail("Recording duration must be between one second and 24 hours.");
        return {};
    case CameraActionKind::url: {
        static const QStringList methods{QStringLiteral("GET"), QStringLiteral("POST"), QStringLiteral("PUT"),
                                         QStringLiteral("PATCH"), QStringLiteral("DELETE"), QStringLiteral("HEAD")};
        if (!methods.contains(action.requestMethod) || action.requestTimeoutSeconds < 1 || action.requestTimeoutSeconds > 120
            || action.requestRetryCount < 0 || action.requestRetryCount > 3)
            return fail("The HTTP settings are invalid.");
        if (!context)
            return {};
        if (auto url = EventActionTemplate::renderURL(action.requestURL, *context); !url)
            return std::unexpected(url.error());
        if (action.requestMethod != u"GET" && action.requestMethod != u"HEAD")
            if (auto body = EventActionTemplate::renderJSON(action.requestBodyTemplate, *context); !body)
                return std::unexpected(body.error());
        return {};
    }
    case CameraActionKind::speech:
        // A NaN volume fails both comparisons' complement, so it is refused too.
        if (action.speechText.trimmed().isEmpty() || !(action.speechVolume >= 0.0 && action.speechVolume <= 1.0)
            || action.speechText.toUtf8().size() > EventActionTemplate::kTextTemplateByteLimit)
            return fail("Enter valid speech text and volume.");
        if (context)
            if (auto text = EventActionTemplate::render(action.speechText, *context); !text)
                return std::unexpected(text.error());
        return {};
    }
    return {};
}

} // namespace orlentis
