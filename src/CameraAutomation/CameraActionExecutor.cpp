#include "CameraAutomation/CameraActionExecutor.h"

#include "CameraAutomation/ActionCompletion.h"
#include "CameraAutomation/ActionHttpRequest.h"
#include "CameraAutomation/EventActionTemplate.h"
#include "Models/CameraActionTimeout.h"
#include "Models/ManagedFeatureGate.h"


namespace orlentis {

namespace {

std::unexpected<CameraAutomationError> fail(const char* message)
{
    return std::unexpected(CameraAutomationError(QString::fromUtf8(message)));
}

} // namespace

CameraActionExecutor::CameraActionExecutor(std::unique_ptr<EventMediaCapturing> media, Options options, QObject* parent)
    : QObject(parent)
    , m_speech(std::make_unique<EventSpeechOutput>(std::move(options.synthesizer), std::move(options.audio), options.schedule))
    , m_sender(std::make_unique<ActionHttpSender>(options.schedule))
    , m_speechHandler(std::move(options.speechHandler))
    , m_media(std::move(media))
    , m_senderHandle(m_sender.get())
{
    Q_ASSERT(m_media);
}

CameraActionExecutor::~CameraActionExecutor()
{
    m_senderHandle.clear();
}

QCoro::Task<CameraActionExecutor::Outcome> CameraActionExecutor::execute(CameraActionDefinition action, CameraEvent event,
                                                                         CameraRecord camera, QUuid executionID,
                                                                         std::stop_token stop)
{
    if (stop.stop_requested())
        co_return std::unexpected(CameraActionFailure::cancelled());
    // Snapshots too: a managed device that turned automation off takes no pictures for it.
    if (!ManagedFeatureGate::shared().permits(ManagedFeature::automation))
        co_return std::unexpected(CameraAutomationError(QStringLiteral("Automation is turned off for this device.")));
    // Awaited tasks and awaiters are named: GCC 12 mishandles temporaries with destructors inside
    // a co_await expression.
    if (action.kind == CameraActionKind::snapshot || action.kind == CameraActionKind::recording) {
        auto capture = m_media->execute(std::move(action), std::move(event), std::move(camera), stop);
        co_return co_await capture;
    }
    EventValue context = event.context(camera.name);
    if (action.kind == CameraActionKind::url) {
        auto request = sendRequest(std::move(action), std::move(context), executionID, stop);
        co_return co_await request;
    }
    auto announcement = announce(std::move(action), std::move(context), stop);
    co_return co_await announcement;
}

QCoro::Task<CameraActionExecutor::Outcome> CameraActionExecutor::sendRequest(CameraActionDefinition action, EventValue context,
                                                                             QUuid executionID, std::stop_token stop)
{
    auto request = ActionHttpRequest::build(action, context, executionID);
    if (!request)
        co_return std::unexpected(request.error());
    ActionCompletion<Outcome> sent([sender = m_sender.get(), handle = m_senderHandle, request = std::move(*request),
                                    retries = action.requestRetryCount, stop](std::function<void(Outcome)> complete) mutable {
        // The stop may come from any thread: it only posts the cancel to the main thread. It is
        // unregistered when the run ends, so it never names a later run.
        auto registration = std::make_shared<std::optional<std::stop_callback<std::function<void()>>>>();
        const quint64 run = sender->send(std::move(request), retries, [registration, complete = std::move(complete)](Outcome outcome) {
            registration->reset();
            complete(std::move(outcome));
        });
        if (stop.stop_possible())
            registration->emplace(stop, std::function<void()>([handle, run] {
                handle.post([run](ActionHttpSender& sender) { sender.cancel(run); });
            }));
    });
    co_return co_await sent;
}

QCoro::Task<CameraActionExecutor::Outcome> CameraActionExecutor::announce(CameraActionDefinition action, EventValue context,
                                                                          std::stop_token stop)
{
    const auto text = EventActionTemplate::render(action.speechText, context);
    if (!text)
        co_return std::unexpected(text.error());
    std::expected<void, CameraActionFailure> spoken;
    if (m_speechHandler) {
        auto handled = m_speechHandler(*text, action.voiceIdentifier, action.speechVolume, stop);
        spoken = co_await handled;
    } else {
        ActionCompletion<std::expected<void, CameraActionFailure>> said(
            [speech = m_speech.get(), text = *text, voice = action.voiceIdentifier, volume = action.speechVolume,
             stop](std::function<void(std::expected<void, CameraActionFailure>)> complete) {
                speech->speak(text, voice, volume, stop, std::move(complete));
            });
        spoken = co_await said;
    }
    if (!spoken)
        co_return std::unexpected(spoken.error());
    co_return CameraActionResult{QStringLiteral("Announcement completed."), {}};
}

void CameraActionExecutor::cancelAll()
{
    m_speech->stopAll();
    m_media->cancelAll();
    // Running requests end as cancelled transfers; later sends go through a fresh session.
    m_sender->cancelAll();
}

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
        // Each its own sentence: the person fixes the one that is wrong.
        if (action.speechText.trimmed().isEmpty())
            return fail("Enter the text to speak.");
        if (action.speechText.toUtf8().size() > EventActionTemplate::kTextTemplateByteLimit)
            return fail("The text to speak is too long.");
        // A NaN volume fails both comparisons, so it is refused too.
        if (!(action.speechVolume >= 0.0 && action.speechVolume <= 1.0))
            return fail("Choose a volume from 0% to 100%.");
        if (context)
            if (auto text = EventActionTemplate::render(action.speechText, *context); !text)
                return std::unexpected(text.error());
        return {};
    }
    return {};
}

} // namespace orlentis
