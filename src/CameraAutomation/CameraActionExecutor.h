#pragma once

#include "CameraAutomation/ActionHttpSender.h"
#include "CameraAutomation/ActionSchedule.h"
#include "CameraAutomation/CameraActionFailure.h"
#include "CameraAutomation/CameraActionResult.h"
#include "CameraAutomation/CameraAutomationError.h"
#include "CameraAutomation/EventMediaCapturing.h"
#include "CameraAutomation/EventSpeechOutput.h"
#include "CameraAutomation/MainThreadHandle.h"
#include "LiveStreaming/LiveApplicationAudioSession.h"
#include "Models/CameraActionDefinition.h"
#include "Models/CameraEvent.h"
#include "Models/CameraRecord.h"
#include "Models/EventValue.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUuid>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace orlentis {

// Performs one automation action for one event: checks the managed gate, builds the event's
// template context and dispatches by kind (captures to the event-triggered capture, requests
// to the HTTP sender, announcements to the speech output). Also checks an action's settings
// for the runner and the action editor. Main thread only.
class CameraActionExecutor : public QObject {
    Q_OBJECT

public:
    using Outcome = std::expected<CameraActionResult, CameraActionFailure>;
    // Speaks instead of the speech output when set (text, voice identifier, volume, the run's stop).
    using SpeechHandler = std::function<QCoro::Task<std::expected<void, CameraActionFailure>>(
        QString text, QString voiceIdentifier, double volume, std::stop_token stop)>;

    struct Options {
        SpeechHandler speechHandler;
        // Retry waits and the speech time limit; Qt timers when empty.
        ActionSchedule::Function schedule;
        // The voice behind the speech output; the platform's when empty.
        EventSpeechOutput::SynthesizerFactory synthesizer;
        // The audio session whose lease announcements hold; the application's when empty.
        std::shared_ptr<LiveApplicationAudioSession::Coordinator> audio;
    };

    explicit CameraActionExecutor(std::unique_ptr<EventMediaCapturing> media, Options options = {}, QObject* parent = nullptr);
    ~CameraActionExecutor() override;

    // Runs `action` for `event` on `camera`. `executionID` names the history record of the run
    // and is sent as the request's idempotency key. A requested `stop` ends the run with a
    // cancellation: a running request is aborted, an announcement removed or silenced, a
    // capture told to stop.
    QCoro::Task<Outcome> execute(CameraActionDefinition action, CameraEvent event, CameraRecord camera, QUuid executionID,
                                 std::stop_token stop = {});
    // Stops every announcement, capture and request; later runs work again.
    void cancelAll();

    EventSpeechOutput& speech() { return *m_speech; }

    // The first broken rule's sentence. With a context, the action's templates must also render
    // against it (the rendered values are discarded).
    static std::expected<void, CameraAutomationError> validate(const CameraActionDefinition& action,
                                                               const std::optional<EventValue>& context = std::nullopt);

private:
    QCoro::Task<Outcome> sendRequest(CameraActionDefinition action, EventValue context, QUuid executionID, std::stop_token stop);
    QCoro::Task<Outcome> announce(CameraActionDefinition action, EventValue context, std::stop_token stop);

    std::unique_ptr<EventSpeechOutput> m_speech;
    std::unique_ptr<ActionHttpSender> m_sender;
    SpeechHandler m_speechHandler;
    std::unique_ptr<EventMediaCapturing> m_media;
    MainThreadHandle<ActionHttpSender> m_senderHandle;
};

} // namespace orlentis
